#include "online/backend/models/player_profile_models.h"

#include "online/backend/models/model_fields.h"

namespace PlayFab::ClientModels {

namespace {

const Field AD_CAMPAIGN_ATTRIBUTION_FIELDS[] = {
    BACKEND_FIELD(AdCampaignAttribution, DATE_TIME, "AttributedAt", attributed_at),
    BACKEND_FIELD(AdCampaignAttribution, STRING, "CampaignId", campaign_id),
    BACKEND_FIELD(AdCampaignAttribution, STRING, "Platform", platform),
};

const Field CONTACT_EMAIL_INFO_FIELDS[] = {
    BACKEND_FIELD(ContactEmailInfo, STRING, "EmailAddress", email_address),
    BACKEND_FIELD(ContactEmailInfo, STRING, "Name", name),
    BACKEND_ENUM(ContactEmailInfo, "VerificationStatus", verification_status, EMAIL_VERIFICATION_STATUS),
};

const Field LINKED_PLATFORM_ACCOUNT_FIELDS[] = {
    BACKEND_FIELD(LinkedPlatformAccount, STRING, "Email", email),
    BACKEND_ENUM(LinkedPlatformAccount, "Platform", platform, IDENTITY_PROVIDER),
    BACKEND_FIELD(LinkedPlatformAccount, STRING, "PlatformUserId", platform_user_id),
    BACKEND_FIELD(LinkedPlatformAccount, STRING, "Username", username),
};

// The backend sends the codes as "pfContinentCode" and "pfCountryCode"; members spelled as the
// written keys are not looked at.
const Field PLAYER_LOCATION_FIELDS[] = {
    BACKEND_FIELD(PlayerLocation, STRING, "City", city),
    {"ContinentCode", "pfContinentCode", FieldKind::ENUMERATION,
     tarrowen::u32(offsetof(PlayerLocation, continent_code)), &CONTINENT_CODE, nullptr},
    {"CountryCode", "pfCountryCode", FieldKind::ENUMERATION,
     tarrowen::u32(offsetof(PlayerLocation, country_code)), &COUNTRY_CODE, nullptr},
    BACKEND_FIELD(PlayerLocation, DOUBLE, "Latitude", latitude),
    BACKEND_FIELD(PlayerLocation, DOUBLE, "Longitude", longitude),
};

const Field SUBSCRIPTION_FIELDS[] = {
    BACKEND_FIELD(Subscription, DATE_TIME, "Expiration", expiration),
    BACKEND_FIELD(Subscription, DATE_TIME, "InitialSubscriptionTime", initial_subscription_time),
    BACKEND_FIELD(Subscription, BOOL, "IsActive", is_active),
    BACKEND_ENUM(Subscription, "Status", status, SUBSCRIPTION_STATUS),
    BACKEND_FIELD(Subscription, STRING, "SubscriptionId", subscription_id),
    BACKEND_FIELD(Subscription, STRING, "SubscriptionItemId", subscription_item_id),
    BACKEND_FIELD(Subscription, STRING, "SubscriptionProvider", subscription_provider),
};

const Field MEMBERSHIP_FIELDS[] = {
    BACKEND_FIELD(Membership, BOOL, "IsActive", is_active),
    BACKEND_FIELD(Membership, DATE_TIME, "MembershipExpiration", membership_expiration),
    BACKEND_FIELD(Membership, STRING, "MembershipId", membership_id),
    BACKEND_FIELD(Membership, DATE_TIME, "OverrideExpiration", override_expiration),
    BACKEND_MODEL(Membership, MODEL_ARRAY, "Subscriptions", subscriptions, Subscription),
};

const Field PUSH_NOTIFICATION_REGISTRATION_FIELDS[] = {
    BACKEND_FIELD(PushNotificationRegistration, STRING, "NotificationEndpointARN", notification_endpoint_arn),
    BACKEND_ENUM(PushNotificationRegistration, "Platform", platform, PUSH_NOTIFICATION_PLATFORM),
};

const Field PROFILE_STATISTIC_FIELDS[] = {
    BACKEND_FIELD(ProfileStatistic, STRING, "Name", name),
    BACKEND_FIELD(ProfileStatistic, I32, "Value", value),
    BACKEND_FIELD(ProfileStatistic, I32, "Version", version),
};

const Field PLAYER_TAG_FIELDS[] = {
    BACKEND_FIELD(PlayerTag, STRING, "TagValue", tag_value),
};

const Field VALUE_TO_DATE_FIELDS[] = {
    BACKEND_FIELD(ValueToDate, STRING, "Currency", currency),
    BACKEND_FIELD(ValueToDate, U32, "TotalValue", total_value),
    BACKEND_FIELD(ValueToDate, STRING, "TotalValueAsDecimal", total_value_as_decimal),
};

const Field PLAYER_PROFILE_FIELDS[] = {
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "AdCampaignAttributions", ad_campaign_attributions,
                  AdCampaignAttribution),
    BACKEND_FIELD(PlayerProfile, STRING, "AvatarUrl", avatar_url),
    BACKEND_FIELD(PlayerProfile, DATE_TIME, "BannedUntil", banned_until),
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "ContactEmailAddresses", contact_email_addresses,
                  ContactEmailInfo),
    BACKEND_FIELD(PlayerProfile, DATE_TIME, "Created", created),
    BACKEND_FIELD(PlayerProfile, STRING, "DisplayName", display_name),
    BACKEND_FIELD(PlayerProfile, DATE_TIME, "LastLogin", last_login),
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "LinkedAccounts", linked_accounts, LinkedPlatformAccount),
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "Locations", locations, PlayerLocation),
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "Memberships", memberships, Membership),
    BACKEND_ENUM(PlayerProfile, "Origination", origination, IDENTITY_PROVIDER),
    BACKEND_FIELD(PlayerProfile, STRING, "PlayerId", player_id),
    BACKEND_FIELD(PlayerProfile, STRING, "PublisherId", publisher_id),
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "PushNotificationRegistrations",
                  push_notification_registrations, PushNotificationRegistration),
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "Statistics", statistics, ProfileStatistic),
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "Tags", tags, PlayerTag),
    BACKEND_FIELD(PlayerProfile, STRING, "TitleId", title_id),
    BACKEND_FIELD(PlayerProfile, U32, "TotalValueToDateInUSD", total_value_to_date_in_usd),
    BACKEND_MODEL(PlayerProfile, MODEL_ARRAY, "ValuesToDate", values_to_date, ValueToDate),
};

} // namespace

BACKEND_MODEL_JSON(AdCampaignAttribution, field_table(AD_CAMPAIGN_ATTRIBUTION_FIELDS))
BACKEND_MODEL_JSON(ContactEmailInfo, field_table(CONTACT_EMAIL_INFO_FIELDS))
BACKEND_MODEL_JSON(LinkedPlatformAccount, field_table(LINKED_PLATFORM_ACCOUNT_FIELDS))
BACKEND_MODEL_JSON(PlayerLocation, field_table(PLAYER_LOCATION_FIELDS))
BACKEND_MODEL_JSON(Subscription, field_table(SUBSCRIPTION_FIELDS))
BACKEND_MODEL_JSON(Membership, field_table(MEMBERSHIP_FIELDS))
BACKEND_MODEL_JSON(PushNotificationRegistration, field_table(PUSH_NOTIFICATION_REGISTRATION_FIELDS))
BACKEND_MODEL_JSON(ProfileStatistic, field_table(PROFILE_STATISTIC_FIELDS))
BACKEND_MODEL_JSON(PlayerTag, field_table(PLAYER_TAG_FIELDS))
BACKEND_MODEL_JSON(ValueToDate, field_table(VALUE_TO_DATE_FIELDS))
BACKEND_MODEL_JSON(PlayerProfile, field_table(PLAYER_PROFILE_FIELDS))

} // namespace PlayFab::ClientModels
