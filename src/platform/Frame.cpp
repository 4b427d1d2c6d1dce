/*
 * Shows a design's frame as a Qt group box, with the design caption as its title and no keyboard
 * focus.
 */
#include "platform/Frame.h"

#include "platform/ControlStyle.h"

#include <QGroupBox>

namespace platform {

Frame::Frame(QWidget* parent, const ControlSpec& spec) : m_box(new QGroupBox(parent)) {
    applyCommonStyle(m_box, spec);
    m_box->setTitle(QString::fromStdString(spec.caption));
    m_box->setFocusPolicy(Qt::NoFocus);
}

} // namespace platform
