#pragma once

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/services/services_test_support.h"

namespace tarrowen::test {

// A Lua environment beside an application that was never started: script modules that take the
// application find what a test puts into it.
class ApplicationLuaTest : public ServicesLuaTest {
protected:
    void SetUp() override {
        ServicesLuaTest::SetUp();
        Allocator &a = memory_globals::default_allocator();
        arguments = new Array<DynamicString>(a);
        arguments->push_back(DynamicString(a, "/nonexistent/bin/ulmgard2"));
        options = new ApplicationOptions(*arguments);
        application = new Application(*options);
    }
    void TearDown() override {
        delete application;
        delete options;
        delete arguments;
        ServicesLuaTest::TearDown();
    }

    Array<DynamicString> *arguments = nullptr;
    ApplicationOptions *options = nullptr;
    Application *application = nullptr;
};

} // namespace tarrowen::test
