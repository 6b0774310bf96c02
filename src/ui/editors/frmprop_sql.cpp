// The object editor's SQL page: the statement with its keywords coloured, the
// generator command and the preview of the rows the statement reads.
#include "ui/editors/frmprop.h"

#include "platform/connection.h"
#include "dbf/dbffolderconnection.h"
#include "platform/errortext.h"
#include "platform/fieldvalues.h"
#include "platform/prompt.h"
#include "dbf/querytext.h"
#include "engine/sourcereader.h"
#include "platform/recordset.h"
#include "schema/ciobject.h"
#include "schema/decl.h"
#include "ui/editors/mappinggridview.h"
#include "ui/editors/previewrowsmodel.h"
#include "ui/widgetlook.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace {

// Colours the SQL text, fills it from the mapping grid and runs it for a preview. The editor's
// text is what gets executed, so manual changes count even though the object's own statement is
// not updated here. The type of the first source table decides between the server connection and a
// DBF folder, and both ways end in a Recordset wrapped by a PreviewRowsModel. The new model
// replaces m_preview only after its first rows have been read.
constexpr quint32 kKeywordColor = 0x800000;

const QStringList &sqlKeywords()
{
    // Entries must be in upper case, because IsSqlKeyword converts the word to upper case before
    // the lookup.
    static const QStringList words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"),   QStringLiteral("INNER"),
        QStringLiteral("JOIN"),   QStringLiteral("ON"),     QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),  QStringLiteral("WHERE"),  QStringLiteral("AS"),
        QStringLiteral("UNION"),  QStringLiteral("IF"),     QStringLiteral("CREATE"),
        QStringLiteral("EXISTS"), QStringLiteral("GO"),     QStringLiteral("DELETE"),
        QStringLiteral("UPDATE"), QStringLiteral("TABLE"),  QStringLiteral("DROP"),
        QStringLiteral("STORED"), QStringLiteral("PROCEDURE"), QStringLiteral("AND"),
        QStringLiteral("NULL"),   QStringLiteral("NOT")};
    return words;
}

}  // namespace

bool IsSqlKeyword(const QString &word)
{
    return sqlKeywords().contains(word.toUpper());
}

// Returns start and length pairs in text order. Since punctuation counts as part of a word,
// "(SELECT" and "NULL," are not matched.
QList<QPair<int, int>> SqlKeywordRanges(const QString &text)
{
    // Words end at a blank or a line feed; every other character belongs to a word.
    QList<QPair<int, int>> ranges;
    QString word;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool delimiter = c == QLatin1Char(' ') || c == QLatin1Char('\n');
        if (!delimiter)
            word.append(c);
        const bool last = i == text.size() - 1;
        if (delimiter || last) {
            // Two delimiters in a row leave an empty word, which is not in the list and so adds no
            // range.
            if (IsSqlKeyword(word)) {
                // At a delimiter i stands just after the word; at the end of the text it stands on
                // its last letter. In "a AS" the word AS ends at i = 3, so it starts at 3 - 2 + 1
                // = 2; in "AS a" the blank is at i = 2 and the start is 2 - 2 = 0.
                const int start = delimiter ? i - int(word.size()) : i - int(word.size()) + 1;
                ranges.append({start, int(word.size())});
            }
            word.clear();
        }
    }
    return ranges;
}

// The ranges fit the document because toPlainText gives one line feed for each paragraph break, so
// offsets in the text equal cursor positions.
void ColorizeSql(QTextEdit *rtb)
{
    const QString text = rtb->toPlainText();
    QTextCursor cursor(rtb->document());
    const int caret = rtb->textCursor().position();
    QTextCharFormat black;
    black.setForeground(MappingGridView::colorOf(0));
    cursor.select(QTextCursor::Document);
    // Everything is painted black first, so a word that has stopped being a keyword loses its
    // colour. Merging changes the foreground only and leaves the font alone.
    cursor.mergeCharFormat(black);
    QTextCharFormat navy;
    navy.setForeground(MappingGridView::colorOf(kKeywordColor));
    for (const auto &[start, length] : SqlKeywordRanges(text)) {
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(navy);
    }
    // The caret stays where it was; new typing starts black.
    QTextCursor restored = rtb->textCursor();
    restored.setPosition(qMin(caret, int(text.size())));
    rtb->setTextCursor(restored);
    rtb->setCurrentCharFormat(black);
}

QWidget *frmProp::buildSqlPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Текст SQL запроса к источнику"), page));
    m_fldSQL = new QTextEdit(page);
    m_fldSQL->setObjectName(QStringLiteral("fldSQL"));
    // Pasted text comes in without its formatting, so foreign fonts and colours do not mix with
    // the keyword colouring.
    m_fldSQL->setAcceptRichText(false);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    m_fldSQL->setFont(courier);
    layout->addWidget(m_fldSQL, 2);
    m_btnExecute = new QPushButton(QStringLiteral("Выполнить"), page);
    m_btnExecute->setObjectName(QStringLiteral("btnExecute"));
    // Without this, Enter in a dialog could press the button and run the query.
    m_btnExecute->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(m_btnExecute);
    row->addStretch();
    layout->addLayout(row);
    m_dataGrid = new QTableView(page);
    m_dataGrid->setObjectName(QStringLiteral("DataGrid1"));
    m_dataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dataGrid->verticalHeader()->setDefaultSectionSize(18);
    layout->addWidget(m_dataGrid, 3);
    m_lblRow = new QLabel(QStringLiteral("Нет данных"), page);
    m_lblRow->setObjectName(QStringLiteral("lblRow"));
    layout->addWidget(m_lblRow);
    connect(m_btnExecute, &QPushButton::clicked, this, &frmProp::btnExecute_Click);
    return page;
}

// Works from the current m_grid, not from a saved state. The tab index 2 has to match the position
// of the SQL page, and the caller does the colouring.
void frmProp::MakeSQL()
{
    m_obj->MakeStrSQL(m_grid);
    m_fldSQL->setPlainText(m_obj->SQL());
    m_tbsOptions->setCurrentIndex(2);
}

void frmProp::btnExecute_Click()
{
    const QString text = m_fldSQL->toPlainText();
    if (text.trimmed().isEmpty())
        return;
    ColorizeSql(m_fldSQL);
    const cIObject &obj = *m_obj;
    // The first table speaks for the whole statement. An object without tables fails the count
    // check and takes the DBF branch.
    const bool server =
        obj.Count() >= 1 && obj.TableProperty(1, pcSourceType).toInt() == stSqlServer;
    try {
        std::unique_ptr<platform::Recordset> rs;
        if (server) {
            const ConnectionState &cnn = state::connections();
            if (!cnn.bSrcConnected || !cnn.cnnSource) {
                MsgBox(QStringLiteral("Соединение с сервером-источником не установлено"),
                       PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Ворсент 1.06"));
                return;
            }
            // A client-side copy: an open cursor would keep the shared source
            // connection busy for the checks and the run. The reading ends with it.
            auto rows = OpenSourceRows(cnn.cnnSource, text, obj.ObjectName());
            rs = platform::MemoryRecordset::readAll(*rows);
            rows->close();
        } else {
            const platform::FoxTranslation query = RequireFoxProQuery(text, obj.ObjectName());
            // DBF rows are stepped as the grid asks for them; the stream keeps the
            // folder's loaded tables after the connection object goes.
            platform::DbfFolderConnection dbf(obj.TableLocation(),
                                              platform::DbfFolderConnection::Access::ReadOnly);
            rs = dbf.openStream(query);
        }
        // The first batch is read here, so a failure leaves the grid as it was.
        auto model = std::make_unique<PreviewRowsModel>(std::move(rs));
        // An exception from this first batch goes to the handlers below while m_preview and the
        // grid still hold the previous result.
        model->readBatch();
        // The queued connection opens the message box from the event loop and not in the middle of
        // a fetch the view has asked for.
        connect(model.get(), &PreviewRowsModel::fetchFailed, this,
                [](const QString &error) {
                    MsgBox(QStringLiteral("Сбой при выполнении запроса.") + QStringLiteral("\n")
                           + error);
                },
                Qt::QueuedConnection);
        // A recordset that cannot tell its count is read through.
        while (model->recordCount() < 0 && model->canFetchMore(QModelIndex()))
            model->readBatch();
        // A negative recordCount means unknown; the loop above has then loaded what could be
        // fetched, so rowCount is the total. A known count is shown even when only the first batch
        // is loaded.
        const int count =
            model->recordCount() < 0 ? model->rowCount() : model->recordCount();
        PreviewRowsModel *old = m_preview;
        m_preview = model.release();
        // After release nothing owns the model, so the form becomes its parent.
        m_preview->setParent(this);
        // The columns are fitted once the model is in place, as their widths depend on its values.
        // The limit is two thirds of the viewport but at least 100: a width of 900 gives 600,
        // while 120 gives 80 and is raised to 100.
        m_dataGrid->setModel(m_preview);
        // A value is cut only where it is wider than most of the grid.
        fitColumnsToValues(m_dataGrid, qMax(m_dataGrid->viewport()->width() * 2 / 3, 100));
        // The old model goes last, when the view has already let go of it. On the first run it is
        // null, and deleting null does nothing.
        delete old;
        m_lblRow->setText(QStringLiteral("Кол. записей: ") + QString::number(count));
    } catch (const SourceQueryRefused &refusal) {
        // A refused query shows its own description, without the general failure text used for
        // other errors.
        MsgBox(refusal.description(), PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Ворсент 1.06"));
    } catch (const std::exception &error) {
        MsgBox(QStringLiteral("Сбой при выполнении запроса.") + QStringLiteral("\n")
               + platform::errorText(error));
    }
}
