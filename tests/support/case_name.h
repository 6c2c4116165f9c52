// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The name of a case of a table of cases, for INSTANTIATE_TEST_SUITE_P: the
// case's own `name`, which says what it checks, so that the test's name is
// the same in every build (without it, GoogleTest names a case by its index
// or prints its bytes).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace testing_support
