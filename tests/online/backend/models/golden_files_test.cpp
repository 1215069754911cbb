// The top-level models written from construction values and from full documents, against files
// kept beside this test (checked by hand against the key tables). Both sides are compared after
// cJSON's formatted print, so only the members, their order and their values count.
#include "test_support.h"

#include "online/backend/models/login_request_models.h"
#include "online/backend/models/login_result_models.h"

#include <fstream>
#include <sstream>
#include <string>

using namespace PlayFab::ClientModels;
using backend_models_test::Document;
using backend_models_test::ModelTest;

namespace {

std::string golden_text(const char *name) {
    std::ifstream in(std::string(BACKEND_MODELS_GOLDEN_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string canonical(cJSON *json) {
    char *text = cJSON_Print(json);
    std::string out = text ? text : "<print failed>";
    cJSON_free(text);
    return out;
}

// Compares a written object with a golden file, releasing the object.
void expect_golden(cJSON *written, const char *name) {
    ASSERT_NE(written, nullptr);
    Document golden(golden_text(name).c_str());
    const std::string actual = canonical(written);
    cJSON_Delete(written);
    EXPECT_EQ(actual, canonical(golden.root)) << name << " as written:\n" << actual;
}

using GoldenFiles = ModelTest;

TEST_F(GoldenFiles, LoginResult) {
    LoginResult constructed(allocator);
    expect_golden(constructed.WriteJson(), "login_result_constructed.json");
    Document empty("{}");
    LoginResult from_empty(allocator);
    from_empty.ReadJson(empty.root);
    expect_golden(from_empty.WriteJson(), "login_result_constructed.json");

    Document answer(golden_text("login_result_answer.json").c_str());
    LoginResult result(allocator);
    result.ReadJson(answer.root);
    expect_golden(result.WriteJson(), "login_result_written.json");
    // What the script gets is a copy's text.
    LoginResult copy(result);
    expect_golden(copy.WriteJson(), "login_result_written.json");
}

TEST_F(GoldenFiles, LoginWithSteamRequest) {
    LoginWithSteamRequest constructed(allocator);
    expect_golden(constructed.WriteJson(), "login_request_constructed.json");

    // As the login fills it: the ticket's bytes 0x0a 0x1b 0xff, the configured title id.
    LoginWithSteamRequest login(allocator);
    login.create_account = true;
    login.steam_ticket = "0a1bff";
    login.title_id = "AB12";
    login.info_request_parameters.get_title_data = true;
    login.info_request_parameters.get_user_data = true;
    login.info_request_parameters.get_user_read_only_data = true;
    expect_golden(login.WriteJson(), "login_request_login.json");

    Document full(golden_text("login_request_full.json").c_str());
    LoginWithSteamRequest read(allocator);
    read.ReadJson(full.root);
    expect_golden(read.WriteJson(), "login_request_full.json");
}

} // namespace
