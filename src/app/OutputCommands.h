#pragma once

namespace kurbo {

class KurboHauptForm;

// Printing the picture and copying it to the clipboard. Both take the picture as it stands; a
// running render goes on afterwards. Cancelling the rubber band first is the caller's
// business.
class OutputCommands {
public:
    explicit OutputCommands(KurboHauptForm& window);

    void MenuCopyBildClick();
    void MenuPrintClick();

private:
    KurboHauptForm& m_window;
};

} // namespace kurbo
