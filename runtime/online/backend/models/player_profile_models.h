#pragma once

#include "online/backend/models/backend_model.h"
#include "online/backend/models/json_values.h"

namespace PlayFab::ClientModels {

class AdCampaignAttribution : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    tarrowen::i64 attributed_at = 0;
    const char *campaign_id = EMPTY_TEXT;
    const char *platform = EMPTY_TEXT;
};

class ContactEmailInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *email_address = EMPTY_TEXT;
    const char *name = EMPTY_TEXT;
    tarrowen::u32 verification_status = 0; // EMAIL_VERIFICATION_STATUS
};

class LinkedPlatformAccount : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *email = EMPTY_TEXT;
    tarrowen::u32 platform = 0; // IDENTITY_PROVIDER
    const char *platform_user_id = EMPTY_TEXT;
    const char *username = EMPTY_TEXT;
};

// Reads its continent and country from "pfContinentCode" and "pfCountryCode" and writes them as
// "ContinentCode" and "CountryCode".
class PlayerLocation : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *city = EMPTY_TEXT;
    tarrowen::u32 continent_code = 0; // CONTINENT_CODE
    tarrowen::u32 country_code = 0;   // COUNTRY_CODE
    double latitude = 0.0;
    double longitude = 0.0;
};

class Subscription : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    tarrowen::i64 expiration = 0;
    tarrowen::i64 initial_subscription_time = 0;
    bool is_active = false;
    tarrowen::u32 status = 0; // SUBSCRIPTION_STATUS
    const char *subscription_id = EMPTY_TEXT;
    const char *subscription_item_id = EMPTY_TEXT;
    const char *subscription_provider = EMPTY_TEXT;
};

class Membership : public BackendModel {
public:
    explicit Membership(tarrowen::Allocator &a) : subscriptions(a) {}
    BACKEND_MODEL_METHODS
    bool is_active = false;
    tarrowen::i64 membership_expiration = 0;
    const char *membership_id = EMPTY_TEXT;
    tarrowen::i64 override_expiration = 0;
    tarrowen::Array<Subscription> subscriptions;
};

class PushNotificationRegistration : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *notification_endpoint_arn = EMPTY_TEXT;
    tarrowen::u32 platform = 0; // PUSH_NOTIFICATION_PLATFORM
};

class ProfileStatistic : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *name = EMPTY_TEXT;
    tarrowen::i32 value = 0;
    tarrowen::i32 version = 0;
};

class PlayerTag : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *tag_value = EMPTY_TEXT;
};

class ValueToDate : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *currency = EMPTY_TEXT; // as sent, not a currency code
    tarrowen::u32 total_value = 0;
    const char *total_value_as_decimal = EMPTY_TEXT;
};

class PlayerProfile : public BackendModel {
public:
    explicit PlayerProfile(tarrowen::Allocator &a)
        : ad_campaign_attributions(a), contact_email_addresses(a), linked_accounts(a), locations(a),
          memberships(a), push_notification_registrations(a), statistics(a), tags(a), values_to_date(a) {}
    BACKEND_MODEL_METHODS
    tarrowen::Array<AdCampaignAttribution> ad_campaign_attributions;
    const char *avatar_url = EMPTY_TEXT;
    tarrowen::i64 banned_until = 0;
    tarrowen::Array<ContactEmailInfo> contact_email_addresses;
    tarrowen::i64 created = 0;
    const char *display_name = EMPTY_TEXT;
    tarrowen::i64 last_login = 0;
    tarrowen::Array<LinkedPlatformAccount> linked_accounts;
    tarrowen::Array<PlayerLocation> locations;
    tarrowen::Array<Membership> memberships;
    tarrowen::u32 origination = 0; // IDENTITY_PROVIDER, not the account's ACCOUNT_ORIGINATION
    const char *player_id = EMPTY_TEXT;
    const char *publisher_id = EMPTY_TEXT;
    tarrowen::Array<PushNotificationRegistration> push_notification_registrations;
    tarrowen::Array<ProfileStatistic> statistics;
    tarrowen::Array<PlayerTag> tags;
    const char *title_id = EMPTY_TEXT;
    tarrowen::u32 total_value_to_date_in_usd = 0;
    tarrowen::Array<ValueToDate> values_to_date;
};

} // namespace PlayFab::ClientModels
