// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/environment.h"

#include "common/windows_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>

namespace {

// Sets an environment variable for one scope, then puts back what was there.
class ScopedVariable {
  public:
    // A null value unsets the variable, while "" sets it to an empty string. The name is kept as a
    // pointer, so it must outlive the object; the tests pass literals.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the string that getenv returned.
        if (const char* old = getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    // Without a value when the variable was unset, which is not the same as set but empty: the
    // destructor unsets it in the first case and restores "" in the second.
    std::optional<std::string> old_;
};

TEST(WindowsDirectory, WindirThenXdgConfigHomeThenHome) {
    {
        ScopedVariable windir("WINDIR", "/tmp/w");
        ScopedVariable config("XDG_CONFIG_HOME", "/tmp/c");
        EXPECT_EQ(common::WindowsDirectory(), "/tmp/w");
    }
    {
        ScopedVariable windir("WINDIR", nullptr);
        ScopedVariable config("XDG_CONFIG_HOME", "/tmp/c");
        EXPECT_EQ(common::WindowsDirectory(), "/tmp/c/normflip");
    }
    {
        // Empty counts as unset for both variables, so the choice falls through to HOME.
        ScopedVariable windir("WINDIR", "");
        ScopedVariable config("XDG_CONFIG_HOME", "");
        ScopedVariable home("HOME", "/tmp/h");
        EXPECT_EQ(common::WindowsDirectory(), "/tmp/h/.config/normflip");
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
        ScopedVariable windir("WINDIR", nullptr);
        ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
        ScopedVariable home("HOME", "/tmp/h");
        EXPECT_EQ(common::WindowsDirectory(), "/tmp/h/.config/normflip");
    }
    for (const char* relative : {"w", "./w", "../w"}) {
        // A relative WINDIR too: it would mean another place for every
        // working directory.
        ScopedVariable windir("WINDIR", relative);
        ScopedVariable config("XDG_CONFIG_HOME", "/tmp/c");
        EXPECT_EQ(common::WindowsDirectory(), "/tmp/c/normflip") << relative;
    }
}

bool LocaleInstalled(const char* name) {
    // newlocale returns zero for a locale it cannot load. Only the telephone category is asked
    // for, and the process's own locale stays as it is.
    locale_t locale = newlocale(LC_TELEPHONE_MASK, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return false;
    }
    freelocale(locale);
    return true;
}

TEST(LocaleCountryCode, IsTheTelephonePrefixOfTheUsersLocale) {
    const struct {
        const char* locale;
        int code;
    } cases[] = {
        {"cs_CZ.UTF-8", 420}, {"sk_SK.UTF-8", 421}, {"en_US.UTF-8", 1}, {"en_GB.UTF-8", 44}};
    int checked = 0;
    for (const auto& c : cases) {
        if (!LocaleInstalled(c.locale)) {
            continue;
        }
        // LC_ALL overrides LC_TELEPHONE, so it has to go or the case's locale would have no
        // effect.
        ScopedVariable all("LC_ALL", nullptr);
        ScopedVariable telephone("LC_TELEPHONE", c.locale);
        EXPECT_EQ(platform::LocaleCountryCode(), c.code) << c.locale;
        ++checked;
    }
    // With no case checked, a pass would say nothing, so the test is reported as skipped.
    if (checked == 0) {
        GTEST_SKIP() << "none of the locales is installed (./dev test generates them)";
    }
}

TEST(LocaleCountryCode, ThePlainCLocaleGivesNone) {
    // LC_ALL wins over the single categories, so LC_TELEPHONE need not be cleared here.
    ScopedVariable all("LC_ALL", "C");
    EXPECT_EQ(platform::LocaleCountryCode(), std::nullopt);
}

}  // namespace
