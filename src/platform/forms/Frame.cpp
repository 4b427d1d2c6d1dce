/*
 * Builds the Qt group box behind a Frame: the design's common style, its caption as the title, and
 * no keyboard focus of its own.
 */
#include "platform/forms/Frame.h"

#include "platform/forms/ControlStyle.h"

#include <QGroupBox>

namespace platform {

Frame::Frame(QWidget* parent, const ControlSpec& design) : m_box(new QGroupBox(parent)) {
    applyCommonStyle(m_box, design);
    m_box->setTitle(QString::fromStdString(design.caption));
    // The box itself never takes the focus, by tab or click; the controls inside it still can.
    m_box->setFocusPolicy(Qt::NoFocus);
}

} // namespace platform
