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
