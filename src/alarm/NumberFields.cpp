#include "alarm/MainForm.h"

#include "alarm/ValidNumber.h"
#include "platform/forms/TextField.h"
#include "platform/runtime/Numbers.h"
#include "platform/services/Clock.h"
#include "settings/Settings.h"

namespace app {

// Every change rewrites the field with the text of its valid number, so the other handlers can always
// read it strictly. A text that is no hour or minute gives the present one.
void MainForm::validateHourOrMinute(platform::TextField& field, int highest) {
    const std::string text = field.text();
    const platform::DateTime now = m_services.clock.now();
    const double fallback = &field == &m_hourField ? now.hour() : now.minute();
    field.setText(platform::singleText(validNumber(text, fallback, 0, highest, true)));
}

void MainForm::validateCountdownLength() {
    const std::string text = m_countdownField.text();
    m_countdownField.setText(
        platform::singleText(validNumber(text, DefaultCountdownSeconds, 0, 100000, false)));
}

void MainForm::selectAll(platform::TextField& field) {
    field.setSelection(0, static_cast<int>(field.text().size()));
}

} // namespace app
