/*
 * Wraps a Qt check box so that it holds an int value of 0, 1 or 2 and calls onClick once for each
 * real change. The TriStateBox subclass limits the user's clicks to unchecked and checked. The two
 * converters map between Qt's states and those ints. Both the user's click, arriving through Qt's
 * state signal, and setValue end in a compare against m_value.
 */
#include "platform/forms/CheckBox.h"

#include "platform/forms/ControlStyle.h"

#include <QCheckBox>

#include <cassert>

namespace platform {

namespace {

class TriStateBox final : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    // Grayed is a value handlers set; the user only ever toggles between off and on.
    void nextCheckState() override {
        // A partially checked box becomes unchecked, since only an unchecked box becomes checked.
        setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    }
};

int toValue(int state) {
    switch (state) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

Qt::CheckState toState(int value) {
    switch (value) {
    case 1:
        return Qt::Checked;
    case 2:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

} // namespace

CheckBox::CheckBox(QWidget* parent, const ControlSpec& design) : m_box(new TriStateBox(parent)) {
    applyCommonStyle(m_box, design);
    m_box->setText(QString::fromStdString(design.caption));
    m_box->setTristate(true);
    m_box->setCheckState(Qt::Unchecked);
    // Qt 6.7 brought a signal with the state's own type and deprecated the one with an int.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    QObject::connect(m_box, &QCheckBox::checkStateChanged,
                     [this](Qt::CheckState state) { valueChangedInView(toValue(state)); });
#else
    QObject::connect(m_box, &QCheckBox::stateChanged,
                     [this](int state) { valueChangedInView(toValue(state)); });
#endif
}

void CheckBox::setValue(int value) {
    assert(value >= 0 && value <= 2);
    if (value == m_value)
        return;
    // m_value is stored before the widget changes. The state signal that setCheckState raises then
    // reaches valueChangedInView with an equal value and returns, so onClick runs once.
    m_value = value;
    m_box->setCheckState(toState(value));
    if (onClick)
        onClick();
}

void CheckBox::valueChangedInView(int value) {
    if (value == m_value)
        return;
    m_value = value;
    if (onClick)
        onClick();
}

} // namespace platform
