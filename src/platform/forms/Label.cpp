#include "platform/forms/Label.h"

#include "platform/forms/ControlStyle.h"

#include <QLabel>

namespace platform {

Label::Label(QWidget* parent, const ControlSpec& design)
    : m_label(new QLabel(parent)), m_caption(design.caption), m_autoSize(design.autoSize) {
    applyCommonStyle(m_label, design);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setText(QString::fromStdString(m_caption));
    fitToCaption();
}

void Label::setCaption(const std::string& caption) {
    // An unchanged caption is not written, so the label is not repainted ten times a second for nothing.
    if (caption == m_caption)
        return;
    m_caption = caption;
    m_label->setText(QString::fromStdString(m_caption));
    fitToCaption();
}

void Label::fitToCaption() {
    if (m_autoSize)
        m_label->resize(m_label->sizeHint());
}

} // namespace platform
