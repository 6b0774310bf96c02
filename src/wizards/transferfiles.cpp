// The three transfer-file builders.
#include "wizards/transferfiles.h"

#include "platform/apperror.h"
#include "dbf/dbffile.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "wizards/fittedtable.h"
#include "wizards/wizard.h"
#include "wizards/wizardtemplates.h"

#include <QDir>
#include <algorithm>

namespace wizard {

using platform::AppError;
using platform::Error;

namespace {

// The target table opened as a table: records are built field by field (by name)
// and appended to the file one at a time.
class TableAppender {
public:
    // The table must already lie in the source folder under a name tableOfFile accepts, so the
    // builders run CopyTemplate first. They also widen the text columns before this point, because
    // set() fits values to the field list of the file opened here.
    explicit TableAppender(const QString &fileName) : m_fileName(fileName)
    {
        const QString path = platform::DbfFile::findTableFile(state().strSourcePath,
                                                              tableOfFile(fileName));
        if (path.isEmpty()) {
            throw AppError(Error::ItemNotFound, QStringLiteral("Wizard"),
                           QStringLiteral("Таблица %1 не найдена").arg(fileName));
        }
        m_file.open(path);
    }

    // Starts a blank record with one slot per field, in the file's field order. m_set starts all
    // false, so encodeRecord can tell a field that was never assigned from one that was given an
    // empty value.
    void addNew()
    {
        const int n = int(m_file.fields().size());
        m_values = QVector<QVariant>(n);
        m_set = QVector<bool>(n, false);
    }

    // Needs addNew() first, which sizes the two vectors. An unknown field name throws and so ends
    // the whole build, which matters for names taken from the mapping table's code columns.
    // Setting the same field twice keeps the later value.
    void set(const QString &field, const QVariant &value)
    {
        const int index = m_file.fieldIndex(field);
        if (index < 0) {
            throw AppError(Error::ItemNotFound, QStringLiteral("Wizard"),
                           QStringLiteral("В таблице %1 нет поля %2").arg(m_fileName, field));
        }
        // The cutter shortens a text that is too long for the field and counts it, which is where
        // reportCut() gets its number.
        m_values[index] = m_cutter.fit(m_file.fields().at(index), value);
        m_set[index] = true;
    }

    // Writes the record at once, so records appended before a later failure remain in the file.
    // The values stay in place until the next addNew().
    void update() { m_file.appendRecords({m_file.encodeRecord(m_values, m_set)}); }

    // Tells the operator, once, how many values were stored cut to their field.
    void reportCut() const
    {
        if (m_cutter.cut() > 0)
            platform::MsgBox(cutValuesText(m_fileName, m_cutter.cut()));
    }

private:
    QString m_fileName;
    platform::DbfFile m_file;
    TextCutter m_cutter;
    QVector<QVariant> m_values;
    QVector<bool> m_set;
};

// The rows of a query, read at once (a client-side cursor: the count is known).
struct Rows {
    std::shared_ptr<RowList> list;
    // The loops of the builders move this index themselves and must keep it below rowCount();
    // value() checks the column name but not the row.
    int row = 0;
    QVariant value(const QString &name) const
    {
        const int column = list->indexOf(name);
        if (column < 0) {
            throw AppError(Error::ItemNotFound, QStringLiteral("Wizard"));
        }
        return list->value(row, column);
    }
    // Null comes out as an empty string and trailing blanks are dropped, so callers can test for a
    // missing value with isEmpty() alone.
    QString text(const QString &name) const { return valueText(value(name)); }
};

// RowList::read closes the recordset before returning, so no source cursor stays open while the
// builders write. dbf() throws when no folder is connected, which the builders' catch blocks turn
// into a message.
Rows query(const QString &sql, const QVariantList &params = {})
{
    auto rs = dbf().openRecordset(sql, params);
    return Rows{RowList::read(*rs), 0};
}

// The widest of a source table's fields prefix1 .. prefix5 (the analytic values of the
// five levels), which the analytic fields of a transfer file take when unmapped.
int widestLevel(const QHash<QString, int> &widths, const QString &prefix)
{
    // A prefix whose fields are absent gives 0. With SUBK1 to SUBK5 of widths 10, 25, 8, 8 and 8
    // the result is 25. The hash is case-sensitive, so the prefix must be in the case of its keys.
    int widest = 0;
    for (int n = 1; n <= 5; ++n)
        widest = std::max(widest, widths.value(prefix + QString::number(n)));
    return widest;
}

void startProgress(BuildProgressPort &progress, const QString &fileName)
{
    progress.setInfoCaption(QStringLiteral("Формирование файла ") + fileName);
    progress.setInfoVisible(true);
    progress.setProgressVisible(true);
    // The build that follows runs on the calling thread, so the message loop gets a turn here to
    // show the label and bar before the work starts.
    progress.doEvents();
}

}  // namespace

// Joins the balances to the account mapping and writes one record per joined row, with the
// analytic values translated through DictValueMap. The steps depend on each other: copy the
// template, widen its columns, open it, append.
bool MakeRestFile(BuildProgressPort &progress)
{
    WizardState &s = state();
    try {
        const QString fileName = s.step(s.nWizardMode, s.nWizardStep).TableName;
        startProgress(progress, fileName);
        CopyTemplate(fileName);
        // Other modes end with just the empty template copied, and that counts as success.
        if (s.nWizardMode != 2)
            return true;
        // The inner join and the teln_sbs conditions drop balances of accounts that have no
        // destination account. P.* supplies teln_sbs and the dict1_code to dict5_code columns read
        // in the loop.
        Rows rows = query(QStringLiteral(
            "SELECT S.schet, S.subk1, S.subk2, S.subk3, S.subk4, S.subk5, S.sum_d, S.sum_k, "
            "S.kol_vo, P.* FROM saldo S INNER JOIN 1c_sbs P ON S.schet = P.sbs "
            "WHERE P.teln_sbs IS NOT NULL AND P.teln_sbs <> ''"));
        // The value mapping is read once into memory, so the loop needs no query for each of the
        // five levels of each row.
        const DictValueMap values = DictValueMap::read(dbf());
        {
            const QHash<QString, int> balanceWidths =
                sourceTextWidths(s.strSourcePath, QStringLiteral("saldo"));
            QHash<QString, int> widths{
                {QStringLiteral("S_SBS"), balanceWidths.value(QStringLiteral("SCHET"))}};
            // Which level feeds an analytic column differs from account to account, so a column
            // must be able to take the widest of the five.
            const int value = widestLevel(balanceWidths, QStringLiteral("SUBK"));
            for (const QString &code : analyticCodes())
                widths.insert(code.toUpper(), value);
            // Has to happen while the copy is still empty and not yet opened by the appender.
            widenTextFields(
                platform::DbfFile::findTableFile(s.strSourcePath, tableOfFile(fileName)), widths);
        }
        TableAppender target(fileName);
        // The maximum is one above the row count, so it is never 0 for an empty source. Ten rows
        // give a maximum of 11 and the bar ends at 10.
        progress.setProgressMax(rows.list->rowCount() + 1);
        progress.setProgressValue(0);
        for (rows.row = 0; rows.row < rows.list->rowCount(); ++rows.row) {
            const QString account = rows.text(QStringLiteral("schet"));
            target.addNew();
            target.set(QStringLiteral("s_sbs"), account);
            target.set(QStringLiteral("teln_sbs"), rows.text(QStringLiteral("teln_sbs")));
            target.set(QStringLiteral("sum_d"), rows.value(QStringLiteral("sum_d")));
            target.set(QStringLiteral("sum_k"), rows.value(QStringLiteral("sum_k")));
            target.set(QStringLiteral("kol"), rows.value(QStringLiteral("kol_vo")));
            // Every balance gets the same date, the one held in the wizard's state.
            target.set(QStringLiteral("dat"), s.strRestDate);
            for (int n = 1; n <= 5; ++n) {
                // The code stored for level n is itself the name of the target column. An empty
                // code means the level has no destination, and its value is left out of the
                // record.
                const QString code = rows.text(QStringLiteral("dict%1_code").arg(n));
                if (code.isEmpty())
                    continue;
                // The lookup uses the source account, not teln_sbs, since the value table is keyed
                // by the source side. A value without a mapping is written unchanged.
                target.set(code, values.value(account, rows.text(QStringLiteral("subk%1").arg(n)),
                                              code));
            }
            target.update();
            progress.setProgressValue(progress.progressValue() + 1);
        }
        target.reportCut();
    } catch (const std::exception &error) {
        platform::MsgBox(QStringLiteral("Ошибка создания файла остатков.") + QStringLiteral("\n")
                         + platform::errorText(error));
        return false;
    }
    return true;
}

// Works like MakeRestFile, but each posting has two accounts, so the mapping table is joined twice
// and the five levels are handled once for debit and once for credit. Outside mode 2 it returns
// true before touching the progress display or any file.
bool MakeProvFile(BuildProgressPort &progress)
{
    WizardState &s = state();
    if (s.nWizardMode != 2)
        return true;
    const QString fileName = QStringLiteral("1c_prov.dbf");
    try {
        startProgress(progress, fileName);
        CopyTemplate(fileName);
        QStringList columns{QStringLiteral("S.data"),    QStringLiteral("S.nom_doc"),
                            QStringLiteral("S.type_doc"), QStringLiteral("S.debet")};
        for (int n = 1; n <= 5; ++n)
            columns << QStringLiteral("S.d%1").arg(n);
        columns << QStringLiteral("S.kredit");
        for (int n = 1; n <= 5; ++n)
            columns << QStringLiteral("S.k%1").arg(n);
        columns << QStringLiteral("S.kol_vo") << QStringLiteral("S.sum_rur")
                << QStringLiteral("S.a1") << QStringLiteral("S.a2") << QStringLiteral("S.a3");
        // P and P1 are the same table joined for the debit and the credit account, so their
        // columns would share names. The aliases keep them apart, and the d_ and k_ prefixes let
        // the loop below build the names from the side: side "k" and level 3 read k_dict3_code.
        columns << QStringLiteral("P.sbs AS sbs_deb_i") << QStringLiteral("P.teln_sbs AS sbs_deb");
        for (int n = 1; n <= 5; ++n) {
            columns << QStringLiteral("P.s_a%1 AS d_sa%1").arg(n)
                    << QStringLiteral("P.dict%1_code AS d_dict%1_code").arg(n);
        }
        columns << QStringLiteral("P1.sbs AS sbs_kre_i")
                << QStringLiteral("P1.teln_sbs AS sbs_kre");
        for (int n = 1; n <= 5; ++n) {
            columns << QStringLiteral("P1.s_a%1 AS k_sa%1").arg(n)
                    << QStringLiteral("P1.dict%1_code AS k_dict%1_code").arg(n);
        }
        // Both accounts must have a destination. A posting with just one side mapped gives no row,
        // so it does not reach the transfer file.
        Rows rows = query(
            QStringLiteral("SELECT %1 FROM prov_ki S INNER JOIN 1c_sbs P ON S.debet = P.sbs "
                           "INNER JOIN 1c_sbs P1 ON S.kredit = P1.sbs "
                           "WHERE P.teln_sbs IS NOT NULL AND P.teln_sbs <> '' "
                           "AND P1.teln_sbs IS NOT NULL AND P1.teln_sbs <> ''")
                .arg(columns.join(QStringLiteral(", "))));
        const DictValueMap values = DictValueMap::read(dbf());
        {
            const QHash<QString, int> postingWidths =
                sourceTextWidths(s.strSourcePath, QStringLiteral("prov_ki"));
            // OPER_NAME is filled from a3 but widened no further than kPostingTextWidth; a longer
            // text is then cut by the appender and counted for the closing message.
            QHash<QString, int> widths{
                {QStringLiteral("NOM_DOC"), postingWidths.value(QStringLiteral("NOM_DOC"))},
                {QStringLiteral("TYPE_DOC"), postingWidths.value(QStringLiteral("TYPE_DOC"))},
                {QStringLiteral("OPER_NAME"),
                 std::min(postingWidths.value(QStringLiteral("A3")), kPostingTextWidth)}};
            // The prefix is followed by a digit from 1 to 5, so D means D1 to D5 and does not pick
            // up DEBET or DATA.
            const int debit = widestLevel(postingWidths, QStringLiteral("D"));
            const int credit = widestLevel(postingWidths, QStringLiteral("K"));
            // Each analytic code has two columns in this file, one per side, and each side takes
            // its own widest level.
            for (const QString &code : analyticCodes()) {
                widths.insert(QStringLiteral("D_") + code.toUpper(), debit);
                widths.insert(QStringLiteral("K_") + code.toUpper(), credit);
            }
            widenTextFields(
                platform::DbfFile::findTableFile(s.strSourcePath, tableOfFile(fileName)), widths);
        }
        TableAppender target(fileName);
        progress.setProgressMax(rows.list->rowCount() + 1);
        progress.setProgressValue(0);
        for (rows.row = 0; rows.row < rows.list->rowCount(); ++rows.row) {
            target.addNew();
            target.set(QStringLiteral("nom_doc"), rows.value(QStringLiteral("nom_doc")));
            target.set(QStringLiteral("data"), rows.value(QStringLiteral("data")));
            target.set(QStringLiteral("type_doc"), rows.value(QStringLiteral("type_doc")));
            target.set(QStringLiteral("oper_name"), rows.value(QStringLiteral("a3")));
            target.set(QStringLiteral("debet"), rows.text(QStringLiteral("sbs_deb")));
            target.set(QStringLiteral("kredit"), rows.text(QStringLiteral("sbs_kre")));
            target.set(QStringLiteral("sum"), rows.value(QStringLiteral("sum_rur")));
            target.set(QStringLiteral("kol_vo"), rows.value(QStringLiteral("kol_vo")));
            // Assigned although empty, so that the field counts as set in the record rather than
            // as left out.
            target.set(QStringLiteral("prov_name"), QString());
            target.set(QStringLiteral("econ_oper"), rows.text(QStringLiteral("a2")));
            for (const QString &side : {QStringLiteral("d"), QStringLiteral("k")}) {
                // The account as the source knows it, not sbs_deb or sbs_kre, because the value
                // table holds source accounts.
                const QString account =
                    rows.text(side == QLatin1String("d") ? QStringLiteral("sbs_deb_i")
                                                         : QStringLiteral("sbs_kre_i"));
                for (int n = 1; n <= 5; ++n) {
                    const QString code =
                        rows.text(QStringLiteral("%1_dict%2_code").arg(side).arg(n));
                    if (code.isEmpty())
                        continue;
                    // For side "d", level 2 and a code X, the value comes from column d2, is
                    // looked up under the debit account and code X, and goes to the field d_X.
                    target.set(side + QStringLiteral("_") + code,
                               values.value(account, rows.text(side + QString::number(n)), code));
                }
            }
            target.update();
            progress.setProgressValue(progress.progressValue() + 1);
        }
        target.reportCut();
    } catch (const std::exception &error) {
        platform::MsgBox(QStringLiteral("Ошибка при создании файла") + QStringLiteral("\n")
                         + platform::errorText(error));
        return false;
    }
    return true;
}

// Copies journal rows whose account pair and kek are found in s_sbs, replacing the accounts by the
// mapped ones. Unlike the other two builders it hides the label and bar on each way out.
bool MakeAksiokProv(BuildProgressPort &progress)
{
    WizardState &s = state();
    // Declared outside the try so the failure message can name the file; it is still empty if the
    // step lookup itself throws.
    QString fileName;
    try {
        fileName = s.step(s.nWizardMode, s.nWizardStep).TableName;
        startProgress(progress, fileName);
        // The label and bar are already showing at this point, so they are taken down before the
        // early return.
        if (s.nWizardMode != 1) {
            progress.setInfoVisible(false);
            progress.setProgressVisible(false);
            return true;
        }
        CopyTemplate(fileName);
        Rows journal = query(QStringLiteral("SELECT * FROM JOP"));
        {
            // The journal's texts go over as they are: their fields are as wide as the
            // journal's.
            const QHash<QString, int> journalWidths = sourceTextWidths(s.strSourcePath,
                                                                       QStringLiteral("JOP"));
            QHash<QString, int> widths;
            // These fields have the same name in the journal and in the target, so one name serves
            // both the width lookup and the widening.
            for (const char *field : {"vid_dok", "nm_dok", "n_dok", "undok", "k_fuk", "kek",
                                      "k_org", "k_urg", "k_vsd", "tabnum", "modp3", "ist"}) {
                const QString name = QString::fromLatin1(field).toUpper();
                widths.insert(name, journalWidths.value(name));
            }
            widenTextFields(platform::DbfFile::findTableFile(s.strSourcePath,
                                                              tableOfFile(fileName)),
                            widths);
        }
        TableAppender target(fileName);
        progress.setProgressMax(journal.list->rowCount() + 1);
        progress.setProgressValue(0);
        for (journal.row = 0; journal.row < journal.list->rowCount(); ++journal.row) {
            // The mapping is keyed by the whole account, which the journal keeps in two fields.
            // Each part is right-trimmed before joining, and a Null part adds nothing.
            const QString debit = journal.text(QStringLiteral("deb"))
                                  + journal.text(QStringLiteral("deb_d"));
            const QString credit = journal.text(QStringLiteral("kre"))
                                   + journal.text(QStringLiteral("kre_d"));
            const QString ekr = journal.text(QStringLiteral("kek"));
            // Asked anew for each journal row. Several mapping rows may fit the same key; the
            // record order makes the first one in the file win, since mapping.row stays at 0.
            Rows mapping = query(
                QStringLiteral("SELECT sbs70_d, osgu_d, sbs70_k, osgu_k, econ_oper FROM s_sbs "
                               "WHERE sbs107_d = ? AND sbs107_k = ? AND ekr = ? "
                               "ORDER BY RECNO()"),
                {rtrim(debit), rtrim(credit), ekr});
            // A journal row with no mapping, or with one of its two destination accounts empty, is
            // skipped without a message, though the bar still advances for it.
            if (mapping.list->rowCount() > 0) {
                const QString deb = mapping.text(QStringLiteral("sbs70_d"));
                const QString kre = mapping.text(QStringLiteral("sbs70_k"));
                if (!deb.isEmpty() && !kre.isEmpty()) {
                    target.addNew();
                    for (const char *field : {"docp_id", "zap_n", "vid_dok", "nm_dok", "n_dok",
                                              "undok", "data_op"}) {
                        const QString name = QString::fromLatin1(field);
                        // Passed on as a value rather than as text, so dates and numbers reach the
                        // appender with their own type.
                        target.set(name, journal.value(name));
                    }
                    target.set(QStringLiteral("deb"), deb);
                    target.set(QStringLiteral("deb_osgu"), mapping.text(QStringLiteral("osgu_d")));
                    target.set(QStringLiteral("kre"), kre);
                    target.set(QStringLiteral("kre_osgu"), mapping.text(QStringLiteral("osgu_k")));
                    target.set(QStringLiteral("econ_oper"),
                               mapping.text(QStringLiteral("econ_oper")));
                    target.set(QStringLiteral("sum"), journal.value(QStringLiteral("sum")));
                    target.set(QStringLiteral("sod"), journal.text(QStringLiteral("sod")));
                    for (const char *field :
                         {"k_fuk", "kek", "k_org", "k_urg", "k_vsd", "tabnum", "modp3", "ist"}) {
                        const QString name = QString::fromLatin1(field);
                        target.set(name, journal.value(name));
                    }
                    target.update();
                }
            }
            progress.setProgressValue(progress.progressValue() + 1);
        }
        // Hidden before reportCut(), whose message box would otherwise stand over a finished but
        // still visible bar.
        progress.setInfoVisible(false);
        progress.setProgressVisible(false);
        target.reportCut();
    } catch (const std::exception &error) {
        progress.setInfoVisible(false);
        progress.setProgressVisible(false);
        platform::MsgBox(QStringLiteral("Ошибка создания файла ") + fileName + QStringLiteral(".")
                         + QStringLiteral("\n") + platform::errorText(error));
        return false;
    }
    return true;
}

}  // namespace wizard
