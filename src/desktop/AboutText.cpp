/*
 * Builds the About box text from the three version numbers and fixed wording.
 */
#include "desktop/AboutText.h"

#include "platform/runtime/Numbers.h"

namespace app {

std::string aboutText(int major, int minor, int revision) {
    using platform::wholeNumberText;
    // Paragraphs are parted by two CR LF runs, while the two contact lines share a paragraph and
    // are parted by a single CR LF.
    return "Zorvo's Alarm Clock - version " + wholeNumberText(major) + "." + wholeNumberText(minor) + "." +
           wholeNumberText(revision) + "\r\n\r\n" +
           "Thank you for trying this little clock. May it wake you gently and keep you on time. Enjoy" +
           "\r\n\r\n" + "Get other great programmes at https://www.example.org/zorvo" + "\r\n" +
           "Comments and suggestions welcome: zorvo@example.org" + "\r\n\r\n" +
           "This program comes with no warranty of any kind; use it at your own risk.";
}

} // namespace app
