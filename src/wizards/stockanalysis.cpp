/*
 * Compares the open inventory cards with the balance rows in the source folder and writes a text
 * report in two parts. AnalyzeStock drives the run: it reads the distinct pairs of item and
 * person, then goes through them once for cards without a balance and once for items held on
 * several accounts. Both passes query the files separately for each pair, write through the
 * engine's shared cProtokol and advance the same progress bar. The report is opened only after
 * both passes have finished.
 */
#include "wizards/stockanalysis.h"

#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "platform/busy.h"
#include "platform/connection.h"
#include "platform/errortext.h"
#include "platform/fieldvalues.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "wizards/wizard.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProgressBar>
#include <QUrl>
#include <algorithm>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace wizard {

namespace {

const QString kHyphens(66, QLatin1Char('-'));

// DBF character fields are padded with blanks to a fixed width, so the text is trimmed before it
// is joined into lines or compared.
QString text(const platform::Recordset &rs, int index)
{
    return FieldText(rs.field(index)).trimmed();
}

// One item number and person taken from the open cards; both passes use it as their search key.
struct Pair {
    qint64 item;
    QString mol;
};

QVector<Pair> readPairs(platform::Connection &cnn)
{
    // Item numbers are read whole (they pass 32767 in real card files).
    auto rs = cnn.openRecordset(QStringLiteral(
        "SELECT DISTINCT nnum, nmol FROM inbase WHERE odat IS NULL ORDER BY nnum, nmol"));
    QVector<Pair> pairs;
    for (; !rs->eof(); rs->moveNext())
        pairs.append({rs->value(0).toLongLong(), text(*rs, 1)});
    return pairs;
}

void stepProgress(QProgressBar *bar)
{
    if (bar)
        bar->setValue(bar->value() + 1);
}

void writeMissingHeader(cProtokol &report)
{
    report.AddText(QStringLiteral("Анализ основных средств и остатков по ним в исходных файлах."));
    report.AddText(QStringLiteral("Следующие ОС не перенесутся из-за отсутствия их в файле остатка"), true);
    report.AddText(QStringLiteral("или несовпадения наименования МОЛ в инв.карточке и в остатках ТЦМ"));
    report.AddText(QStringLiteral("Добавьте остатки по этим ОС вручную."));
    report.AddText(kHyphens);
    report.AddText(QStringLiteral("Счет   Инв.номер   Наименование"));
    report.AddText(kHyphens);
}

// Cards whose item and person have no balance row.
void reportMissingStock(platform::Connection &cnn, const QVector<Pair> &pairs,
                        cProtokol &report, QProgressBar *bar)
{
    for (const Pair &pair : pairs) {
        // COUNT returns a row even when nothing matches, so the value is read without testing eof.
        auto found = cnn.openRecordset(
            QStringLiteral("SELECT COUNT(*) FROM mcbase05 WHERE nnum = ? AND name = ?"),
            {pair.item, pair.mol});
        if (found->value(0).toLongLong() == 0) {
            // One pair can stand for several cards, and each gets its own line, in file order. The
            // odat condition is repeated because the pair alone would also find cards that
            // readPairs left out.
            auto cards = cnn.openRecordset(
                QStringLiteral("SELECT subs, gnum, inum, inam FROM inbase "
                               "WHERE nnum = ? AND nmol = ? AND odat IS NULL ORDER BY RECNO()"),
                {pair.item, pair.mol});
            for (; !cards->eof(); cards->moveNext()) {
                report.AddText(text(*cards, 0) + QLatin1Char(' ') +
                               InventoryNumber(text(*cards, 0), text(*cards, 1), text(*cards, 2)) +
                               QStringLiteral("    ") + text(*cards, 3));
            }
        }
        stepProgress(bar);
    }
}

void writeDuplicateHeader(cProtokol &report)
{
    report.AddText(QStringLiteral("Список ОС, которые задублируются на двух субсчетах."), true);
    report.AddText(QStringLiteral("После конвертирования необходимо удалить лишние с каждого субсчета"));
    report.AddText(kHyphens);
    report.AddText(QStringLiteral("Счет в остатках |Счет в карточке |Инв.номер  | Наименование"));
    report.AddText(kHyphens);
}

// The report lines of one item held on more than one account, by balance
// account, then inventory number.
QStringList duplicateLines(platform::Connection &cnn, const Pair &pair)
{
    auto rows = cnn.openRecordset(
        QStringLiteral("SELECT M.subs, I.subs, I.gnum, I.inum, I.inam "
                       "FROM mcbase05 M, inbase I "
                       "WHERE M.nnum = ? AND M.name = ? AND I.nnum = ? AND I.nmol = ? "
                       "AND I.odat IS NULL ORDER BY M.subs"),
        {pair.item, pair.mol, pair.item, pair.mol});
    // The sort keys are kept apart from the finished text, which also holds padding and the card's
    // account.
    struct Line {
        QString balance, number, text;
    };
    QVector<Line> lines;
    for (; !rows->eof(); rows->moveNext()) {
        const QString number = InventoryNumber(text(*rows, 1), text(*rows, 2), text(*rows, 3));
        lines.append({text(*rows, 0), number,
                      text(*rows, 0) + QString(11, QLatin1Char(' ')) + text(*rows, 1) +
                          QString(11, QLatin1Char(' ')) + number + QStringLiteral("    ") +
                          text(*rows, 4)});
    }
    // The inventory number is put together here and not in the query, so SQL can order by balance
    // account only. The stable sort leaves lines with equal keys in the order they were read.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
        return a.balance != b.balance ? a.balance < b.balance : a.number < b.number;
    });
    QStringList texts;
    for (const Line &line : lines)
        texts.append(line.text);
    return texts;
}

// Items whose balance rows lie on more than one account.
void reportDuplicatedStock(platform::Connection &cnn, const QVector<Pair> &pairs,
                           cProtokol &report, QProgressBar *bar)
{
    for (const Pair &pair : pairs) {
        // Accounts are counted, not rows: two balance rows on the same account do not make a
        // duplicate.
        auto subs = cnn.openRecordset(
            QStringLiteral("SELECT COUNT(DISTINCT subs) FROM mcbase05 WHERE nnum = ? AND name = ?"),
            {pair.item, pair.mol});
        if (subs->value(0).toLongLong() > 1) {
            for (const QString &line : duplicateLines(cnn, pair))
                report.AddText(line);
            report.AddText(kHyphens);
        }
        stepProgress(bar);
    }
}

}  // namespace

// Gives a reference to one function-local object, so assigning to it replaces the opener for all
// later calls.
std::function<void(const QString &path)> &reportOpener()
{
    static std::function<void(const QString &)> opener = [](const QString &path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

// For example, "101/04", "01 2" and "12 345" give "101", "012" and "2345", joined as "1010122345".
// A short inum is filled on the left, "7" becoming "0007", and a longer one loses its leading
// characters.
QString InventoryNumber(const QString &subs, const QString &gnum, const QString &inum)
{
    QString account = subs;
    account.remove(QLatin1Char('/')).remove(QLatin1Char('-'));
    QString number = inum;
    number.remove(QLatin1Char(' '));
    return account.left(3) + QString(gnum).remove(QLatin1Char(' '))
           + number.right(4).rightJustified(4, QLatin1Char('0'));
}

void AnalyzeStock(QWidget *owner, QProgressBar *bar)
{
    Q_UNUSED(owner);
    const QString folder = state().strSourcePath;
    if (folder.isEmpty()) {
        MsgBox(QStringLiteral("Не указано расположение исходных файлов"), PromptButtons::Ok,
               PromptIcon::Exclamation, QStringLiteral("Мастер"));
        return;
    }
    EngineState &engine = state::engine();
    // The protocol object is created on first use and then stays with the engine, so a later run
    // finds it and only sets the file name again.
    if (!engine.objProtokol)
        engine.objProtokol = std::make_shared<cProtokol>();
    cProtokol &report = *engine.objProtokol;
    QString reportPath;
    try {
        report.setFileName(kStockReport);
        reportPath = report.filePath();
        writeMissingHeader(report);

        const std::shared_ptr<platform::Connection> cnn = OpenDbfConnection(folder);
        if (!cnn)
            return;
        // The scope ends with the try block, also when an exception leaves it, so the busy state
        // is over before the error box or the report appears.
        platform::BusyScope busy;
        QVector<Pair> pairs = readPairs(*cnn);
        if (bar) {
            // A range of 0 to 0 turns QProgressBar into an endless busy indicator, so an empty
            // list still gets a maximum of 1.
            bar->setRange(0, std::max<int>(1, int(pairs.size())));
            bar->setValue(0);
            bar->show();
        }
        reportMissingStock(*cnn, pairs, report, bar);
        report.AddText(kHyphens);
        // The same query runs again for the second pass, and the bar goes back to 0 while keeping
        // the range set for the first.
        pairs = readPairs(*cnn);
        if (bar)
            bar->setValue(0);

        writeDuplicateHeader(report);
        reportDuplicatedStock(*cnn, pairs, report, bar);
    } catch (const std::exception &error) {
        if (bar)
            bar->hide();
        MsgBox(QStringLiteral("Ошибка при анализе исходных файлов. \n") + platform::errorText(error),
               PromptButtons::Ok, PromptIcon::Critical, QStringLiteral("Мастер"));
        return;
    }
    if (bar)
        bar->hide();
    reportOpener()(reportPath);
}

}  // namespace wizard
