#include "platform/forms/MonthCalendar.h"

#include "platform/forms/ControlStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDate>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

constexpr int firstYear = 100;
constexpr int lastYear = 9999;
constexpr int weeksShown = 6;

QDate clampedDate(int year, int month, int day) {
    year = std::clamp(year, firstYear, lastYear);
    month = std::clamp(month, 1, 12);
    const int lastDay = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, std::clamp(day, 1, lastDay));
}

// The same day `months` later, or the month's last day where it is shorter; the date itself where that
// month lies outside the years the calendar shows.
QDate addMonthsKeepingDay(QDate date, int months) {
    const int index = date.year() * 12 + (date.month() - 1) + months;
    if (index / 12 < firstYear || index / 12 > lastYear)
        return date;
    return clampedDate(index / 12, index % 12 + 1, date.day());
}

bool inRange(QDate date) {
    return date.isValid() && date.year() >= firstYear && date.year() <= lastYear;
}

} // namespace

// The month grid the user picks a day on: a title with the month and year between two arrows that turn
// the month, a row of day names and six weeks of dates. It is painted by hand rather than built from Qt's
// calendar widget, which brings a table view, its model, a menu, a spin box and tool buttons: a tenth of
// the program's memory and a good part of its start-up, for one small grid.
class MonthCalendarView final : public QWidget {
  public:
    MonthCalendarView(QWidget* parent, const ControlSpec& design)
        : QWidget(parent), m_dateFont(mappedFont(design.font.value_or(defaultFont()))),
          m_dayNameFont(mappedFont(design.dayNameFont.value_or(design.font.value_or(defaultFont())))),
          m_titleFont(mappedFont(design.titleFont.value_or(design.font.value_or(defaultFont())))),
          m_dateColour(toQColor(design.foreColour.value_or(Colour{}))),
          m_dayNameColour(toQColor(design.dayNameColour.value_or(Colour{}))),
          m_titleColour(toQColor(design.titleColour.value_or(design.foreColour.value_or(Colour{})))),
          m_backColour(toQColor(design.backColour.value_or(Colour{255, 255, 255}))),
          m_selected(QDate::currentDate()) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QDate selected() const { return m_selected; }

    void select(QDate date) {
        if (!inRange(date) || date == m_selected)
            return;
        m_selected = date;
        update();
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }

    // What a screen reader says for the calendar: the picked day in full, in the user's language.
    QString selectedDayText() const { return QLocale().toString(m_selected, QLocale::LongFormat); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Layout box = layout();
        painter.fillRect(rect(), m_backColour);
        paintTitle(painter, box);
        paintDayNames(painter, box);
        paintDates(painter, box);
        paintGrid(painter, box);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        const Layout box = layout();
        const QPoint at = event->position().toPoint();
        if (box.previous.contains(at))
            select(addMonthsKeepingDay(m_selected, -1));
        else if (box.next.contains(at))
            select(addMonthsKeepingDay(m_selected, 1));
        else if (const QDate date = dateAt(box, at); date.isValid())
            select(date);
    }

    void wheelEvent(QWheelEvent* event) override {
        const int steps = event->angleDelta().y();
        if (steps == 0)
            return QWidget::wheelEvent(event);
        select(addMonthsKeepingDay(m_selected, steps > 0 ? -1 : 1));
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool control = event->modifiers().testFlag(Qt::ControlModifier);
        switch (event->key()) {
        case Qt::Key_Left:
            return select(m_selected.addDays(-1));
        case Qt::Key_Right:
            return select(m_selected.addDays(1));
        case Qt::Key_Up:
            return select(m_selected.addDays(-7));
        case Qt::Key_Down:
            return select(m_selected.addDays(7));
        case Qt::Key_PageUp:
            return select(addMonthsKeepingDay(m_selected, control ? -12 : -1));
        case Qt::Key_PageDown:
            return select(addMonthsKeepingDay(m_selected, control ? 12 : 1));
        case Qt::Key_Home:
            return select(QDate(m_selected.year(), m_selected.month(), 1));
        case Qt::Key_End:
            return select(QDate(m_selected.year(), m_selected.month(), m_selected.daysInMonth()));
        default:
            return QWidget::keyPressEvent(event);
        }
    }

    void focusInEvent(QFocusEvent* event) override {
        update();
        QWidget::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }

  private:
    // Every place is a whole number of pixels, as a table's cells are: text centred in a rectangle that
    // starts half-way into a pixel lands on different pixels at different scales.
    struct Layout {
        QRect title;
        QRect previous;
        QRect next;
        QRect dayNames;
        int columns[8] = {};           // the left edge of each column, and the right edge of the last
        int rows[weeksShown + 1] = {}; // the top edge of each week, and the bottom edge of the last
    };

    Layout layout() const {
        Layout box;
        // From the fonts' sizes rather than their measured heights, which differ a little from one scale
        // to another: the grid stays where it is at every scale.
        const int titleHeight = qRound(m_titleFont.pixelSize() * 1.5);
        const int dayNameHeight = qRound(m_dayNameFont.pixelSize() * 1.5);
        const int arrowWidth = qRound(titleHeight * 1.4);
        box.title = QRect(0, 0, width(), titleHeight);
        box.previous = QRect(0, 0, arrowWidth, titleHeight);
        box.next = QRect(width() - arrowWidth, 0, arrowWidth, titleHeight);
        box.dayNames = QRect(0, titleHeight, width(), dayNameHeight);
        const int datesTop = titleHeight + dayNameHeight;
        for (int column = 0; column <= 7; ++column)
            box.columns[column] = column * width() / 7;
        for (int row = 0; row <= weeksShown; ++row)
            box.rows[row] = datesTop + row * (height() - datesTop) / weeksShown;
        return box;
    }

    // The day in the first cell. The first of the month never starts the grid, so a week of the month
    // before always shows, as on the classic calendar.
    QDate firstShown() const {
        const QDate first(m_selected.year(), m_selected.month(), 1);
        int lead = (first.dayOfWeek() - QLocale().firstDayOfWeek() + 7) % 7;
        if (lead == 0)
            lead = 7;
        return first.addDays(-lead);
    }

    static QRect cell(const Layout& box, int row, int column) {
        return QRect(QPoint(box.columns[column], box.rows[row]),
                     QPoint(box.columns[column + 1] - 1, box.rows[row + 1] - 1));
    }

    QDate dateAt(const Layout& box, QPoint at) const {
        for (int row = 0; row < weeksShown; ++row) {
            for (int column = 0; column < 7; ++column) {
                if (cell(box, row, column).contains(at)) {
                    const QDate date = firstShown().addDays(row * 7 + column);
                    return inRange(date) ? date : QDate();
                }
            }
        }
        return {};
    }

    // Centres the text on its capitals from the font's size, not its measured height, which differs a
    // little from one scale to another, so each line of text sits on the same row of pixels at every scale.
    static void drawText(QPainter& painter, const QRect& place, const QString& text) {
        const int capitals = qRound(painter.font().pixelSize() * 0.72);
        const int left = place.left() + (place.width() - painter.fontMetrics().horizontalAdvance(text)) / 2;
        painter.drawText(left, place.top() + (place.height() + capitals) / 2, text);
    }

    QColor inkFor(const QColor& enabled) const {
        return isEnabled() ? enabled : palette().color(QPalette::Disabled, QPalette::WindowText);
    }

    void paintTitle(QPainter& painter, const Layout& box) const {
        painter.setFont(m_titleFont);
        painter.setPen(inkFor(m_titleColour));
        const QString title =
            QLocale().standaloneMonthName(m_selected.month()) + ' ' + QString::number(m_selected.year());
        drawText(painter, box.title, title);
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const int side = static_cast<int>(box.title.height() * 0.6);
        for (const auto& [arrow, place] :
             {std::pair{QStyle::SP_ArrowLeft, box.previous}, std::pair{QStyle::SP_ArrowRight, box.next}}) {
            const QRect target(0, 0, side, side);
            style()
                ->standardIcon(arrow, nullptr, this)
                .paint(&painter, target.translated(place.center() - target.center()), Qt::AlignCenter, mode);
        }
    }

    void paintDayNames(QPainter& painter, const Layout& box) const {
        painter.setFont(m_dayNameFont);
        painter.setPen(inkFor(m_dayNameColour));
        const QLocale locale;
        const int firstDay = locale.firstDayOfWeek();
        for (int column = 0; column < 7; ++column) {
            const int day = (firstDay - 1 + column) % 7 + 1;
            const QRect place(QPoint(box.columns[column], box.dayNames.top()),
                              QPoint(box.columns[column + 1] - 1, box.dayNames.bottom()));
            drawText(painter, place, locale.standaloneDayName(day, QLocale::ShortFormat));
        }
    }

    void paintDates(QPainter& painter, const Layout& box) const {
        painter.setFont(m_dateFont);
        const QColor otherMonth = palette().color(QPalette::Disabled, QPalette::Text);
        const QDate first = firstShown();
        for (int row = 0; row < weeksShown; ++row) {
            for (int column = 0; column < 7; ++column) {
                const QDate date = first.addDays(row * 7 + column);
                if (!inRange(date))
                    continue;
                const QRect place = cell(box, row, column);
                if (date == m_selected) {
                    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
                    painter.fillRect(place, palette().color(isEnabled() ? group : QPalette::Disabled,
                                                            QPalette::Highlight));
                    painter.setPen(palette().color(group, QPalette::HighlightedText));
                } else {
                    painter.setPen(date.month() == m_selected.month() ? inkFor(m_dateColour) : otherMonth);
                }
                drawText(painter, place, QString::number(date.day()));
                if (date == m_selected && hasFocus()) {
                    QStyleOptionFocusRect focus;
                    focus.initFrom(this);
                    focus.rect = place.adjusted(2, 2, -2, -2);
                    focus.backgroundColor = palette().color(QPalette::Highlight);
                    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
                }
            }
        }
    }

    // Lines between the columns and between the rows, from the day names down, in the button-shadow colour.
    // Filled one pixel wide rather than stroked: a stroked line of width 1 straddles its coordinate, and on a
    // scaled screen it then shifts by half a pixel.
    void paintGrid(QPainter& painter, const Layout& box) const {
        const QColor ink = palette().color(QPalette::Dark);
        const int top = box.dayNames.top();
        for (int column = 0; column <= 7; ++column)
            painter.fillRect(std::min(box.columns[column], width() - 1), top, 1, height() - top, ink);
        painter.fillRect(0, top, width(), 1, ink);
        for (int row = 0; row <= weeksShown; ++row)
            painter.fillRect(0, std::min(box.rows[row], height() - 1), width(), 1, ink);
    }

    QFont m_dateFont;
    QFont m_dayNameFont;
    QFont m_titleFont;
    QColor m_dateColour;
    QColor m_dayNameColour;
    QColor m_titleColour;
    QColor m_backColour;
    QDate m_selected;
};

namespace {

// Screen readers read the calendar as one focusable control whose name is the picked day; it changes,
// and is announced, as the arrow keys move the day.
class MonthCalendarAccessible final : public QAccessibleWidget {
  public:
    explicit MonthCalendarAccessible(MonthCalendarView* view) : QAccessibleWidget(view, QAccessible::Pane) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<const MonthCalendarView*>(widget())->selectedDayText();
        if (kind == QAccessible::Description)
            return QStringLiteral("Calendar: the arrow keys move the day, Page Up and Page Down the month");
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<MonthCalendarView*>(object))
        return new MonthCalendarAccessible(view);
    return nullptr;
}

} // namespace

MonthCalendar::MonthCalendar(QWidget* parent, const ControlSpec& design)
    : m_view(new MonthCalendarView(parent, design)) {
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
    (void)factoryInstalled;
    applyCommonStyle(m_view, design);
}

QWidget* MonthCalendar::widget() const {
    return m_view;
}

DateTime MonthCalendar::value() const {
    const QDate date = m_view->selected();
    return DateTime::fromFields(date.year(), date.month(), date.day());
}

bool MonthCalendar::canShow(DateTime moment) {
    return moment.year() >= firstYear && moment.year() <= lastYear;
}

bool MonthCalendar::setValueFromText(const std::string& text) {
    const std::optional<DateTime> parsed = parseDateTime(text);
    if (!parsed)
        return false;
    if (!canShow(*parsed))
        return false;
    setValue(parsed->date());
    return true;
}

void MonthCalendar::setValue(DateTime day) {
    select(day.year(), day.month(), day.day());
}

void MonthCalendar::setYear(int year) {
    const QDate date = m_view->selected();
    select(year, date.month(), date.day());
}

void MonthCalendar::setMonth(int month) {
    const QDate date = m_view->selected();
    select(date.year(), month, date.day());
}

void MonthCalendar::setDay(int day) {
    const QDate date = m_view->selected();
    select(date.year(), date.month(), day);
}

void MonthCalendar::select(int year, int month, int day) {
    m_view->select(clampedDate(year, month, day));
}

} // namespace platform
