/*
 * Hands the stay-on-top request to the form's own method.
 */
#include "alarm/StayOnTop.h"

#include "platform/Form.h"

namespace app {

void StayOnTop(platform::Form& form) {
    form.stayOnTop();
}

} // namespace app
