// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The message language as the bus reports ask for it: each bilingual text
// is built in English or in Czech at the moment it is shown.
#pragma once

namespace bus {

class MessageLanguage {
  public:
    virtual ~MessageLanguage() = default;
    virtual bool IsEnglish() const = 0;
};

}  // namespace bus
