// Which colour standard the decoder is set to, and the switch button's caption.
#pragma once

#include <cstdint>

#include "bus/transfers.h"
#include "ui/caption.h"

namespace ui {

inline constexpr std::uint8_t FormatRegister = 0x01;
inline constexpr std::uint8_t kPalCode = 3;
inline constexpr std::uint8_t kSecamCode = 6;

class VideoStandard {
  public:
    explicit VideoStandard(bus::Transfers& transfers) : transfers_(transfers) {}

    // True when the low three bits of FormatRegister are the PAL code.
    bool IsPalSelected();
    // "&SECAM" after reading PAL, otherwise "&PAL".
    void SetSwitchCaption(Captioned& button);

  private:
    bus::Transfers& transfers_;
};

}  // namespace ui
