// Two tools of the wizard window that no mode shows: the employee matching of
// page 5 and the view of the ПАРУС analytic values on page 3. The work itself
// is in employeematching.h and parusanalytics.h.
#include "wizards/frmwizard.h"

#include "platform/errortext.h"
#include "platform/prompt.h"
#include "wizards/employeematching.h"
#include "wizards/parusanalytics.h"
#include "wizards/wizard.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

namespace wizard {

namespace {

// Calls onLeave when the watched widget loses the focus.
class FocusOutFilter final : public QObject {
public:
    // The parent owns the filter; given the watched field as parent, it is deleted together with
    // that field.
    FocusOutFilter(QObject *parent, std::function<void()> onLeave)
        : QObject(parent), m_onLeave(std::move(onLeave))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            m_onLeave();
        // The event is passed on, so the field still does its own work on losing the focus.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onLeave;
};

}  // namespace

// Creates the controls under a box of their own and keeps them in the form's public members, which
// the click handler and hideEmployeeMatching use. Qt's parent chain from page to box owns them
// all.
QWidget *frmWizard::buildEmployeeMatching(QWidget *page)
{
    auto *box = new QWidget(page);
    box->setObjectName(QStringLiteral("EmployeeMatching"));
    Label15 = new QLabel(QStringLiteral("Автоматическое сопоставление:"), box);
    Label15->setObjectName(QStringLiteral("Label15"));
    OptTabNum = new QRadioButton(QStringLiteral("По исходным табельным номерам"), box);
    OptTabNum->setObjectName(QStringLiteral("OptTabNum"));
    // Radio buttons exclude each other among siblings. Both have box as parent, so this choice
    // does not disturb other radio buttons on the page, and one of the two is checked from the
    // start.
    OptTabNum->setChecked(true);
    OptNameMol = new QRadioButton(
        QStringLiteral("По исходным наименованиям мол. Сопоставлять по первым        символам"),
        box);
    OptNameMol->setObjectName(QStringLiteral("OptNameMol"));
    fldNumSym = new QLineEdit(kDefaultNumSym, box);
    fldNumSym->setObjectName(QStringLiteral("fldNumSym"));
    fldNumSym->setMaximumWidth(40);
    // The text is replaced by the result of NumSymOnLeave each time the field loses the focus.
    fldNumSym->installEventFilter(new FocusOutFilter(fldNumSym, [this] {
        fldNumSym->setText(NumSymOnLeave(fldNumSym->text()));
    }));
    btnTestTabs = new QPushButton(QStringLiteral("Сопоставить"), box);
    btnTestTabs->setObjectName(QStringLiteral("btnTestTabs"));
    connect(btnTestTabs, &QPushButton::clicked, this, [this] { btnTestTabs_Click(); });

    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label15);
    layout->addWidget(OptTabNum);
    auto *byName = new QHBoxLayout;
    byName->addWidget(OptNameMol);
    byName->addWidget(fldNumSym);
    byName->addStretch();
    layout->addLayout(byName);
    layout->addWidget(btnTestTabs);
    // Has to follow the creation of all five controls, since it calls each pointer. An explicitly
    // hidden child stays hidden when its page is shown.
    hideEmployeeMatching();
    return box;
}

void frmWizard::hideEmployeeMatching()
{
    // The element type is spelled out because the pointers are of different classes and no common
    // type could be deduced.
    for (QWidget *control : std::initializer_list<QWidget *>{Label15, OptTabNum, OptNameMol,
                                                             fldNumSym, btnTestTabs})
        control->hide();
}

// The symbol count is handed over as text whichever option is checked; the result goes straight
// into page 5's grid.
void frmWizard::btnTestTabs_Click()
{
    MatchEmployees(m_gridMol, OptTabNum->isChecked(), fldNumSym->text());
}

void frmWizard::setupAnalyticsView()
{
    // toggled also fires when code changes the state, as DoStep3 does outside mode 3. It stays
    // silent when the box is already unchecked, so DoStep3 sets the visibility itself too.
    connect(chkShowAP, &QCheckBox::toggled, this, [this] { chkShowAP_Click(); });
}

// The grid and the explanatory label take turns. Nothing is read here: the values arrive with the
// next change of the current cell, through ShowAP.
void frmWizard::chkShowAP_Click()
{
    const bool show = chkShowAP->isChecked();
    gridAP->setVisible(show);
    lblAboutAP->setVisible(!show);
}

void frmWizard::ShowAP()
{
    try {
        const int row = m_gridTable.Row();
        const int col = gridTable->currentColumn();
        // Without a current cell, or in column 0, the view keeps what it last showed.
        if (row < 1 || col < 1)
            return;
        const QString subs = rtrim(m_gridTable.TextMatrix(row, 1));
        // Row 0 holds the captions, so the level comes from the column's heading, not from its
        // position.
        const QString level = AnalyticLevel(m_gridTable.TextMatrix(0, col));
        const AnalyticValues values = ReadParusAnalytics(dbf(), subs, level);
        // Loaded only after the read has succeeded, so a failed read leaves the earlier values in
        // place.
        m_gridAP.load(values.captions, values.widths, values.rows);
    } catch (const std::exception &error) {
        platform::MsgBox(platform::errorText(error));
    }
}

}  // namespace wizard
