#include "ui/video_standard.h"

namespace ui {

namespace {

bool IsPal(std::uint8_t format) {
    return (format & 0x07) == kPalCode;
}

}  // namespace

bool VideoStandard::IsPalSelected() {
    return IsPal(transfers_.ReadRegister(FormatRegister));
}

void VideoStandard::SetSwitchCaption(Captioned& button) {
    button.SetCaption(
        base::Ascii(IsPal(transfers_.ReadRegister(FormatRegister)) ? "&SECAM" : "&PAL"));
}

}  // namespace ui
