// Captions, labels and notes are sized to the font in use: at whatever font the
// test gets, and at 125 % of it, no header caption, label or note text is cut.
// Widths and heights are compared with QFontMetrics of the widget's own font.
#include "mainwinfixture.h"
#include "scaledfont.h"

#include "schema/ciobject.h"
#include "schema/decl.h"
#include "schema/mappinggrid.h"
#include "ui/editors/mappinggridview.h"
#include "ui/main/frmprocess.h"
#include "ui/main/infopanel.h"
#include "ui/main/notewindow.h"
#include "ui/main/objectlistview.h"
#include "ui/messageboxprompt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <optional>

namespace {

class FontFitTest : public MainWindowTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override
    {
        m_font.emplace(GetParam());
        MainWindowTest::SetUp();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        delete frmProcess::existing();
        m_font.reset();
    }

    // Every section of header at least as wide as its caption and the style's margins.
    static void expectCaptionsFit(const QHeaderView *header)
    {
        const QFontMetrics metrics(header->font());
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
            const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(section), metrics.horizontalAdvance(caption) + margins)
                << caption.toStdString();
        }
    }

    // The label's text fits its contents rectangle (wrapped when the label wraps).
    static void expectTextFits(const QLabel *label)
    {
        const QFontMetrics metrics(label->font());
        const QRect area = label->contentsRect();
        const QRect needed = label->wordWrap()
            ? metrics.boundingRect(QRect(0, 0, area.width(), 10000), Qt::TextWordWrap, label->text())
            : QRect(0, 0, metrics.horizontalAdvance(label->text()), metrics.height());
        EXPECT_LE(needed.width(), area.width()) << label->objectName().toStdString();
        EXPECT_LE(needed.height(), area.height()) << label->objectName().toStdString();
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()))
            << label->objectName().toStdString();
    }

private:
    std::optional<ScaledApplicationFont> m_font;
};

TEST_P(FontFitTest, ObjectListAndMappingGridCaptionsAreNotCut)
{
    frmMain &main = form();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    expectCaptionsFit(main.lvObjects()->reportView()->header());

    // The object editor's field grid: "Вывод на экран" and the other captions.
    cIObject object;
    MappingGrid grid;
    object.ShowProp(grid);
    MappingGridView view;
    view.setColumnWidthTwips(0, 2300);
    view.setColumnWidthTwips(1, 2000);
    view.showModel(grid);
    ASSERT_EQ(view.horizontalHeader()->model()->headerData(4, Qt::Horizontal).toString(),
              QStringLiteral("Вывод на экран"));
    expectCaptionsFit(view.horizontalHeader());
}

TEST_P(FontFitTest, InformationPanelLabelsAreNotCut)
{
    frmMain &main = form();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    state::schema().strShemaName =
        QStringLiteral("Перенос кадров и зарплаты учреждения за прошлый год");
    main.DrawInfo();
    InfoPanel *panel = main.pbInfo();
    for (QLabel *label : {panel->lblTitle(), panel->lblInfo(0), panel->lblInfo(7)})
        expectTextFits(label);
    // One below the other.
    EXPECT_LE(panel->lblTitle()->geometry().bottom(), panel->lblInfo(0)->y());
    EXPECT_LE(panel->lblInfo(0)->geometry().bottom(), panel->lblInfo(7)->y());
}

TEST_P(FontFitTest, ProgressWindowLabelsAreNotCut)
{
    frmProcess &window = frmProcess::instance(&form());
    window.setLblObject(QStringLiteral("Справочник подразделений учреждения"));
    for (const QString &caption : {QStringLiteral("Объект:"), QStringLiteral("Связь")}) {
        window.setLblInfo(caption);
        for (QLabel *label : window.findChildren<QLabel *>())
            expectTextFits(label);
    }
    // Labels and bars do not run into one another, and all lie inside the window.
    const auto *info = window.findChild<QLabel *>(QStringLiteral("lblInfo"));
    const auto *object = window.findChild<QLabel *>(QStringLiteral("lblObject"));
    EXPECT_FALSE(info->geometry().intersects(object->geometry()));
    for (const QWidget *part : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(window.rect().contains(part->geometry())) << part->objectName().toStdString();
    const auto *cancel = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    EXPECT_GE(cancel->width(), QFontMetrics(cancel->font()).horizontalAdvance(cancel->text()));
    EXPECT_GE(cancel->height(), QFontMetrics(cancel->font()).height());
}

TEST_P(FontFitTest, DestinationNoteShowsTheConnectionLineWithoutScrolling)
{
    frmMain &main = form();
    SchemaState &schema = state::schema();
    schema.strShemaName = QStringLiteral("Кадры");
    schema.nDestType = 1;
    ConnectionState &c = state::connections();
    c.strDestServer = QStringLiteral("server-of-the-budget-institution.example");
    c.strDestDatabase = QStringLiteral("accounting_2026");
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.ShowShemaInfo();
    QTextEdit *body = main.note(1)->body();
    ASSERT_TRUE(body->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(body->toPlainText().endsWith(QStringLiteral("Соединение: не установлено")));
    EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
}

TEST_P(FontFitTest, MessageBoxLeavesRoomForItsTitleBar)
{
    const struct {
        platform::PromptRequest request;
        platform::PromptAnswer answer;
    } cases[] = {
        // The run's stop question: a short text under a longer title.
        {{QStringLiteral("Остановить процесс"), QStringLiteral("Подтверждение"),
          platform::PromptIcon::Question, platform::PromptButtons::YesNo},
         platform::PromptAnswer::No},
        {{QStringLiteral("Готово"), QStringLiteral("Корректировка путей к источникам данных"),
          platform::PromptIcon::None, platform::PromptButtons::Ok},
         platform::PromptAnswer::Ok},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.title.toStdString());
        int boxWidth = 0;
        int titleWidth = 0;
        QString title;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            title = box->windowTitle();
            boxWidth = box->width();
            // A window manager's title bar: the title bold at up to 1.2 times the
            // font, centred between its buttons (window menu at the left, minimise,
            // maximise and close at the right, each as wide as a bar of at least
            // 24 pixels is high), so three buttons' room on either side.
            QFont bold = box->font();
            bold.setBold(true);
            if (bold.pointSizeF() > 0)
                bold.setPointSizeF(bold.pointSizeF() * 1.2);
            else
                bold.setPixelSize(qRound(bold.pixelSize() * 1.2));
            const QFontMetrics metrics(bold);
            const int button = qMax(24, metrics.height() * 3 / 2);
            titleWidth = metrics.horizontalAdvance(title) + 6 * button;
            box->reject();
        });
        poll.start(10);
        MessageBoxPrompt prompt;
        EXPECT_EQ(prompt.ask(c.request), c.answer);
        EXPECT_EQ(title, c.request.title);
        EXPECT_GE(boxWidth, titleWidth);
    }
}

INSTANTIATE_TEST_SUITE_P(TextScaling, FontFitTest, ::testing::Values(1.0, 1.25),
                         [](const auto &info) { return info.param > 1 ? "At125" : "At100"; });

}  // namespace
