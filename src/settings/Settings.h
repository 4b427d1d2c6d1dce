#pragma once

namespace app {

class MainForm;

// Fills the controls from the settings file; each write raises the control's own event, so the fields
// validate what they get and a checked "Alarm On" arms the alarm. A value the controls cannot take
// gives that setting's default, with one line on standard error.
void LoadSettings(MainForm& form);
// Writes the six settings, in their order, each blank-padded to 200 characters.
void SaveSettings(MainForm& form);

} // namespace app
