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
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>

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

constexpr int columnsShown = 7;

// Tells assistive tools that the picked day moved: the new day's cell is selected and, while the calendar
// has the keyboard, focused; a turned month also renames the table.
void announcePickedDay(MonthCalendarView* view, bool monthTurned);
void announceFocus(MonthCalendarView* view);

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
        const bool monthTurned = date.year() != m_selected.year() || date.month() != m_selected.month();
        m_selected = date;
        update();
        announcePickedDay(this, monthTurned);
    }

    void turnMonth(int months) { select(addMonthsKeepingDay(m_selected, months)); }

    // What assistive tools read from the grid. Rows and columns count from the top left cell; a date
    // outside the years the calendar shows is invalid, and its cell is empty.
    QDate dateIn(int row, int column) const {
        const QDate date = firstShown().addDays(row * columnsShown + column);
        return inRange(date) ? date : QDate();
    }
    // The place of the picked day in the grid, counted row by row.
    int selectedCell() const { return static_cast<int>(firstShown().daysTo(m_selected)); }
    QRect cellRect(int row, int column) const { return cell(layout(), row, column); }
    QRect dayNameRect(int column) const {
        const Layout box = layout();
        return QRect(QPoint(box.columns[column], box.dayNames.top()),
                     QPoint(box.columns[column + 1] - 1, box.dayNames.bottom()));
    }
    QRect arrowRect(int months) const { return months < 0 ? layout().previous : layout().next; }
    // The day of the week (1 Monday to 7 Sunday) in a column; the week starts on the locale's first day.
    int dayOfColumn(int column) const { return (locale().firstDayOfWeek() - 1 + column) % 7 + 1; }
    QString dateText(QDate date) const { return locale().toString(date, QLocale::LongFormat); }
    QString titleText() const {
        return locale().standaloneMonthName(m_selected.month()) + ' ' + QString::number(m_selected.year());
    }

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

    // One month for each notch of a wheel (120 units); a touchpad sends the same distance in smaller
    // parts, which add up. A turn of direction starts the count again.
    void wheelEvent(QWheelEvent* event) override {
        const int delta = event->angleDelta().y();
        if (delta == 0)
            return QWidget::wheelEvent(event);
        if ((delta > 0) != (m_wheelDelta > 0))
            m_wheelDelta = 0;
        m_wheelDelta += delta;
        const int notches = m_wheelDelta / 120;
        m_wheelDelta -= notches * 120;
        if (notches != 0)
            turnMonth(-notches);
        event->accept();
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
        announceFocus(this);
    }

    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LocaleChange)
            update();
        QWidget::changeEvent(event);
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
        int lead = (first.dayOfWeek() - locale().firstDayOfWeek() + 7) % 7;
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
        drawText(painter, box.title, titleText());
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
        for (int column = 0; column < columnsShown; ++column) {
            const QRect place(QPoint(box.columns[column], box.dayNames.top()),
                              QPoint(box.columns[column + 1] - 1, box.dayNames.bottom()));
            drawText(painter, place, locale().standaloneDayName(dayOfColumn(column), QLocale::ShortFormat));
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
    int m_wheelDelta = 0; // the part of a notch the wheel has turned and not yet acted on
};

namespace {

// Assistive tools see the calendar as a table, as they saw Qt's calendar: six rows of weeks, seven cells of
// days each named by its date in full, a header of day names and the two month arrows as buttons. The
// children are numbered: the two arrows, the seven day names, then the cells row by row.
constexpr int arrowChildren = 2;
constexpr int firstDayNameChild = arrowChildren;
constexpr int firstCellChild = firstDayNameChild + columnsShown;
constexpr int childrenShown = firstCellChild + weeksShown * columnsShown;

QAccessibleInterface* calendarTable(MonthCalendarView* view) {
    return QAccessible::queryAccessibleInterface(view);
}

// What the parts of the grid share: they have no object of their own and live as long as the calendar.
class GridPart : public QAccessibleInterface {
  public:
    explicit GridPart(MonthCalendarView* view) : m_view(view) {}

    bool isValid() const override { return !m_view.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_view ? calendarTable(m_view) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

  protected:
    // The rectangle of a place of the calendar in screen coordinates, as assistive tools expect.
    QRect onScreen(const QRect& place) const {
        return m_view ? QRect(m_view->mapToGlobal(place.topLeft()), place.size()) : QRect();
    }
    QAccessible::State shownState() const {
        QAccessible::State state;
        state.disabled = m_view && !m_view->isEnabled();
        state.invisible = m_view && !m_view->isVisible();
        return state;
    }

    QPointer<MonthCalendarView> m_view;
};

// One of the two arrows beside the month's title; its press turns the month.
class MonthArrow final : public GridPart, public QAccessibleActionInterface {
  public:
    MonthArrow(MonthCalendarView* view, int months) : GridPart(view), m_months(months) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return m_months < 0 ? QStringLiteral("Previous month") : QStringLiteral("Next month");
        return {};
    }
    QRect rect() const override { return m_view ? onScreen(m_view->arrowRect(m_months)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return shownState(); }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (m_view && m_view->isEnabled() && action == pressAction())
            m_view->turnMonth(m_months);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    int m_months;
};

// The name of the day of the week above a column: in full, where the calendar shows it short.
class DayName final : public GridPart {
  public:
    DayName(MonthCalendarView* view, int column) : GridPart(view), m_column(column) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && m_view)
            return m_view->locale().dayName(m_view->dayOfColumn(m_column), QLocale::LongFormat);
        return {};
    }
    QRect rect() const override { return m_view ? onScreen(m_view->dayNameRect(m_column)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override { return shownState(); }

  private:
    int m_column;
};

// A cell of the grid, named by the date it shows; the cells stay in their places as the month turns.
// Its press picks the day, and a request for the focus also gives the calendar the keyboard.
class DayCell final : public GridPart,
                      public QAccessibleTableCellInterface,
                      public QAccessibleActionInterface {
  public:
    DayCell(MonthCalendarView* view, int row, int column) : GridPart(view), m_row(row), m_column(column) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !m_view)
            return {};
        const QDate date = m_view->dateIn(m_row, m_column);
        return date.isValid() ? m_view->dateText(date) : QString();
    }
    QRect rect() const override { return m_view ? onScreen(m_view->cellRect(m_row, m_column)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State state = shownState();
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = state.selected && m_view && m_view->hasFocus();
        return state;
    }

    bool isSelected() const override { return m_view && m_view->selectedCell() == index(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        if (!m_view)
            return {};
        return {calendarTable(m_view)->child(firstDayNameChild + m_column)};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& action) override {
        if (!m_view || !m_view->isEnabled() || !m_view->dateIn(m_row, m_column).isValid())
            return;
        if (action == setFocusAction())
            m_view->setFocus(Qt::OtherFocusReason);
        if (action == pressAction() || action == setFocusAction())
            m_view->select(m_view->dateIn(m_row, m_column));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    int index() const { return m_row * columnsShown + m_column; }

    int m_row;
    int m_column;
};

class MonthCalendarAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit MonthCalendarAccessible(MonthCalendarView* view) : QAccessibleWidget(view, QAccessible::Table) {}

    ~MonthCalendarAccessible() override {
        for (const QAccessible::Id id : m_childIds)
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The table is named by the month it shows, as its title reads; the days are its cells.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return view()->titleText();
        if (kind == QAccessible::Description)
            return QStringLiteral("Calendar: the arrow keys move the day, Page Up and Page Down the month");
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return childrenShown; }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childrenShown)
            return nullptr;
        if (m_childIds[index] == 0) {
            QAccessibleInterface* part = nullptr;
            if (index < firstDayNameChild)
                part = new MonthArrow(view(), index == 0 ? -1 : 1);
            else if (index < firstCellChild)
                part = new DayName(view(), index - firstDayNameChild);
            else
                part = new DayCell(view(), (index - firstCellChild) / columnsShown,
                                   (index - firstCellChild) % columnsShown);
            m_childIds[index] = QAccessible::registerAccessibleInterface(part);
        }
        return QAccessible::accessibleInterface(m_childIds[index]);
    }

    int indexOfChild(const QAccessibleInterface* part) const override {
        for (int index = 0; index < childrenShown; ++index)
            if (m_childIds[index] != 0 && QAccessible::accessibleInterface(m_childIds[index]) == part)
                return index;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = view()->mapFromGlobal(QPoint(x, y));
        if (!view()->rect().contains(at))
            return nullptr;
        for (int index = 0; index < childrenShown; ++index) {
            QAccessibleInterface* part = child(index);
            if (part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        return view()->hasFocus() ? cellChild(view()->selectedCell()) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= weeksShown || column < 0 || column >= columnsShown)
            return nullptr;
        return cellChild(row * columnsShown + column);
    }
    int selectedCellCount() const override { return 1; }
    QList<QAccessibleInterface*> selectedCells() const override {
        return {cellChild(view()->selectedCell())};
    }
    QString columnDescription(int column) const override {
        QAccessibleInterface* name = child(firstDayNameChild + column);
        return name ? name->text(QAccessible::Name) : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return columnsShown; }
    int rowCount() const override { return weeksShown; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

  private:
    MonthCalendarView* view() const { return static_cast<MonthCalendarView*>(widget()); }
    QAccessibleInterface* cellChild(int cell) const { return child(firstCellChild + cell); }

    mutable std::array<QAccessible::Id, childrenShown> m_childIds{};
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<MonthCalendarView*>(object))
        return new MonthCalendarAccessible(view);
    return nullptr;
}

void announceFocus(MonthCalendarView* view) {
    if (!QAccessible::isActive() || !view->hasFocus())
        return;
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(firstCellChild + view->selectedCell());
    QAccessible::updateAccessibility(&focus);
}

void announcePickedDay(MonthCalendarView* view, bool monthTurned) {
    if (!QAccessible::isActive())
        return;
    if (monthTurned) {
        QAccessibleEvent renamed(view, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    QAccessibleEvent selection(view, QAccessible::Selection);
    selection.setChild(firstCellChild + view->selectedCell());
    QAccessible::updateAccessibility(&selection);
    announceFocus(view);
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
