/*
 * Fills the feature-code fields of two DBF tables in a folder the user picks, going from each
 * record's accounts through two lookup tables to the codes. Match1CAnalytics() opens the dialog,
 * MatchAnalyticsInFolder() loads the lookup chain into memory, and matchTable() then runs once for
 * each ticked table. A table is edited as a copy of its bytes and written back whole, but the two
 * tables are separate steps: if the second fails, the first stays updated. Errors travel up as
 * exceptions; the folder step hides the progress display and rethrows, and the outermost step
 * shows the message.
 */
#include "wizards/analytics1c.h"

#include "engine/enginestate.h"
#include "platform/apperror.h"
#include "platform/filefailure.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/shortpath.h"
#include "schema/decl.h"
#include "schema/mainformport.h"
#include "ui/editors/modaldialog.h"
#include "ui/frmdir.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <cstring>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace wizard {

Match1CChoice &match1CChoice()
{
    static Match1CChoice choice;
    // The initializer runs once, at the first call, so the reset is registered a single time. The
    // reset assigns to the same object, so references handed out earlier stay valid.
    static const bool resetWithTheRest = [] {
        ::state::addStateReset([] { choice = Match1CChoice(); });
        return true;
    }();
    (void)resetWithTheRest;
    return choice;
}

// Returned by reference so that a caller can put another dialog in place; cmdChangeFolder_Click()
// reads it anew at each click, and it is frmDir::open until replaced.
std::function<std::optional<QString>(QWidget *owner)> &toolFolderDialog()
{
    static std::function<std::optional<QString>(QWidget *)> dialog = &frmDir::open;
    return dialog;
}

frm1C_Teln::frm1C_Teln(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm1C_Teln"));
    setWindowTitle(QString());
    Label1 = new QLabel(QStringLiteral("Каталог выгрузки данных из 1С:"), this);
    fld1CFolder = new QLineEdit(this);
    // The field is for display only: text typed here would not reach m_folder, which the dialog
    // returns.
    fld1CFolder->setReadOnly(true);
    cmdChangeFolder = new QPushButton(QStringLiteral("..."), this);
    Frame1 = new QGroupBox(
        QStringLiteral("Сопоставить аналитику 1С и Телнира для следующих файлов:"), this);
    Check1 = new QCheckBox(QStringLiteral("Файл остатков (saldo.dbf)"), Frame1);
    Check2 = new QCheckBox(QStringLiteral("Файл проводок (prov_ki.dbf)"), Frame1);
    btnOK = new QPushButton(QStringLiteral("Продолжить"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnOK->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto *folder = new QHBoxLayout;
    folder->addWidget(fld1CFolder, 1);
    folder->addWidget(cmdChangeFolder);
    layout->addLayout(folder);
    auto *frame = new QVBoxLayout(Frame1);
    frame->addWidget(Check1);
    frame->addWidget(Check2);
    layout->addWidget(Frame1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(cmdChangeFolder, &QPushButton::clicked, this, [this] { cmdChangeFolder_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
}

void frm1C_Teln::cmdChangeFolder_Click()
{
    // A cancelled dialog keeps the folder chosen before.
    const std::optional<QString> folder = toolFolderDialog()(this);
    if (!folder || folder->isEmpty())
        return;
    // The full path is kept here, since the field shows the result of ShortPath() and cannot be
    // read back as the folder.
    m_folder = *folder;
    fld1CFolder->setText(ShortPath(m_folder, 70));
}

void frm1C_Teln::btnOK_Click()
{
    // Without a folder the dialog stays open and no choice is stored.
    if (m_folder.isEmpty()) {
        MsgBox(QStringLiteral("Не указан каталог выгрузки"), PromptButtons::Ok,
               PromptIcon::Information, QStringLiteral("Сообщение"));
        return;
    }
    // The ticks go both to the program-wide choice and to this dialog's result. With neither
    // ticked the dialog is still accepted, and no table is then changed.
    match1CChoice().bMatchSaldo = Check1->isChecked();
    match1CChoice().bMatchProv = Check2->isChecked();
    m_result = Result{m_folder, Check1->isChecked(), Check2->isChecked()};
    accept();
}

void frm1C_Teln::btnCancel_Click()
{
    reject();
}

// Escape and closing the window also end in reject(), so clearing the result here covers every way
// of cancelling.
void frm1C_Teln::reject()
{
    m_result.reset();
    QDialog::reject();
}

std::optional<frm1C_Teln::Result> frm1C_Teln::open(QWidget *owner)
{
    frm1C_Teln dialog(owner);
    runModal(dialog);
    return dialog.result() == QDialog::Accepted ? dialog.m_result : std::nullopt;
}

namespace {

// Character fields of a DBF are padded with blanks; trimming makes account and kind texts
// comparable as hash keys. Null becomes an empty text.
QString text(const platform::Recordset &rs, int index)
{
    const QVariant value = rs.value(index);
    return value.isNull() ? QString() : value.toString().trimmed();
}

// The chain account -> kind of a level (ps01) -> feature code (acc_ap1C).
class Chain {
public:
    // Both tables are read to the end into hashes, so the connection can be closed afterwards and
    // a record's codes are found without a query.
    explicit Chain(platform::Connection &cnn)
    {
        // First rows win, as a search from the top of the table finds them.
        auto kinds = cnn.openRecordset(
            QStringLiteral("SELECT code, subk1, subk2, subk3 FROM ps01 ORDER BY RECNO()"));
        for (; !kinds->eof(); kinds->moveNext()) {
            const QString code = text(*kinds, 0);
            if (!m_kinds.contains(code))
                m_kinds.insert(code, {text(*kinds, 1), text(*kinds, 2), text(*kinds, 3)});
        }
        auto codes = cnn.openRecordset(
            QStringLiteral("SELECT code1C, code FROM acc_ap1C ORDER BY RECNO()"));
        for (; !codes->eof(); codes->moveNext()) {
            const QString kind = text(*codes, 0);
            // The first row of a kind counts even if its code is empty; a later row of that kind
            // with a code is then not used.
            if (!m_codes.contains(kind))
                m_codes.insert(kind, text(*codes, 1));
        }
    }

    // The feature code of level 1..3 of account; empty when the chain breaks.
    QString code(const QString &account, int level) const
    {
        // For an account whose kinds are {"A", "", ""}, level 1 gives the code stored for "A", and
        // levels 2 and 3 give an empty text. The level is used as an index without a check, so it
        // must be 1 to 3.
        const auto kinds = m_kinds.constFind(account);
        if (kinds == m_kinds.constEnd())
            return {};
        const QString &kind = (*kinds)[level - 1];
        if (kind.isEmpty())
            return {};
        return m_codes.value(kind);
    }

private:
    QHash<QString, QStringList> m_kinds;
    QHash<QString, QString> m_codes;
};

// An account field and the start of the names of the three fields that receive its codes: TELN_D
// with level 2 makes TELN_D2.
struct Target {
    QString accountField;
    QString prefix;  // TELN_D, TELN_K, TELN
};

[[noreturn]] void missingField(const QString &table, const QString &field)
{
    throw platform::AppError(platform::Error::Provider, QStringLiteral("DBF"),
                             QStringLiteral("В таблице %1 нет поля %2").arg(table, field));
}

// One table in one pass: the file is read once, the codes of every record's
// accounts are put into its record in memory, and the changed file replaces
// the old one at once; a failure leaves the old file as it was.
void matchTable(const QString &folder, const Chain &chain, const QString &table,
                const QString &progressText, const QList<Target> &targets)
{
    const QString path = platform::DbfFile::findTableFile(folder, table);
    if (path.isEmpty()) {
        throw platform::AppError(platform::Error::Provider, QStringLiteral("DBF"),
                                 QStringLiteral("Файл %1.dbf не найден в каталоге %2")
                                     .arg(table, QDir::toNativeSeparators(folder)));
    }
    // This object supplies the layout and the decoded values, while bytes below is the raw copy
    // that gets edited and written.
    platform::DbfFile dbf;
    dbf.open(path);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw platform::AppError(platform::Error::Provider, QStringLiteral("DBF"),
                                 QStringLiteral("Не удалось прочитать файл %1: %2")
                                     .arg(QDir::toNativeSeparators(path),
                                          platform::fileFailureText(in, platform::FileUse::Read)));
    QByteArray bytes = in.readAll();
    in.close();
    // A header of 97 bytes and 10 records of 50 end at 597. A shorter copy is refused, because the
    // record offsets used below would run past its end. The 64-bit product keeps large tables from
    // overflowing.
    const qint64 recordsEnd =
        qint64(dbf.headerLength()) + qint64(dbf.recordCount()) * dbf.recordLength();
    if (bytes.size() < recordsEnd)
        throw platform::AppError(platform::Error::Provider, QStringLiteral("DBF"),
                                 QStringLiteral("Файл %1 изменён другой программой")
                                     .arg(QDir::toNativeSeparators(path)));

    QVector<int> accountFields;
    QVector<std::array<int, 3>> targetFields;  // -1: the table lacks the field
    for (const Target &target : targets) {
        const int account = dbf.fieldIndex(target.accountField);
        // A missing account field stops the run at once. A missing target field is only noted as
        // -1 and becomes an error when a code has to go into it.
        if (account < 0)
            missingField(table, target.accountField);
        accountFields.append(account);
        std::array<int, 3> levels{};
        for (int level = 1; level <= 3; ++level)
            levels[size_t(level - 1)] = dbf.fieldIndex(target.prefix + QString::number(level));
        targetFields.append(levels);
    }

    const int fieldCount = int(dbf.fields().size());
    QVector<QVariant> values(fieldCount);
    QVector<bool> set(fieldCount, false);
    bool changed = false;
    MainFormPort &form = objMainForm();
    // The cap keeps the cast in range: 40000 records would turn negative as a qint16, so 32767 is
    // passed.
    form.ShowStatusProgress(progressText, qint16(qMin(dbf.recordCount(), quint32(32767))));
    for (quint32 r = 0; r < dbf.recordCount(); ++r) {
        const char *record = dbf.recordData(r);
        // DBF marks a deleted record with an asterisk in its first byte; such records keep their
        // bytes.
        if (record[0] == '*')
            continue;
        // The values array still holds codes of earlier records, so the flags must be cleared for
        // each record to mark only its own.
        set.fill(false);
        bool any = false;
        for (int t = 0; t < targets.size(); ++t) {
            const QVariant account = dbf.value(record, accountFields[t]);
            const QString accountText = account.isNull() ? QString() : account.toString().trimmed();
            for (int level = 1; level <= 3; ++level) {
                const QString code = chain.code(accountText, level);
                // No code means the field is left alone: what it held before is not blanked.
                if (code.isEmpty())
                    continue;
                const int field = targetFields[t][size_t(level - 1)];
                // Nothing has been written yet at this point, so the exception leaves the table as
                // it was.
                if (field < 0)
                    missingField(table, targets[t].prefix + QString::number(level));
                values[field] = code;
                set[field] = true;
                any = true;
            }
        }
        if (any) {
            const QByteArray encoded = dbf.encodeRecord(values, set, record);
            // With a header of 97 bytes and records of 50, record 3 starts at 247.
            const qint64 at = qint64(dbf.headerLength()) + qint64(r) * dbf.recordLength();
            // Only a real difference marks the table as changed; if every record already holds its
            // codes, the file is not rewritten and keeps its date.
            if (std::memcmp(bytes.constData() + at, encoded.constData(),
                            size_t(encoded.size())) != 0) {
                std::memcpy(bytes.data() + at, encoded.constData(), size_t(encoded.size()));
                changed = true;
            }
        }
        form.setProgressValue(form.progressValue() + 1);
        // Events are handled at records 0, 256, 512 and so on, which keeps the window responsive
        // without the cost of doing it for each record.
        if ((r & 0xFF) == 0)
            form.doEvents();
    }
    if (changed) {
        const QDate today = QDate::currentDate();
        // Bytes 1 to 3 of a DBF header hold the date of the last update, the year counted from
        // 1900: 2024 is stored as 124.
        bytes[1] = char(today.year() - 1900);
        bytes[2] = char(today.month());
        bytes[3] = char(today.day());
        QSaveFile out(path);
        // The order matters: commit() replaces the old file and is reached only after a complete
        // write. Without it QSaveFile discards its temporary file.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            throw platform::AppError(platform::Error::Provider, QStringLiteral("DBF"),
                                     QStringLiteral("Не удалось записать файл %1: %2")
                                         .arg(QDir::toNativeSeparators(path),
                                              platform::fileFailureText(out, platform::FileUse::Write)));
        }
    }
    // Reached only on success; after an exception MatchAnalyticsInFolder() hides the progress.
    form.HideStatusProgress();
}

}  // namespace

void MatchAnalyticsInFolder(const QString &folder, bool bMatchSaldo, bool bMatchProv)
{
    try {
        platform::DbfFolderConnection cnn(folder);
        cnn.setCommandTimeout(15);
        const Chain chain(cnn);
        // The chain has its own copy of the data, so the connection is closed before tables in the
        // same folder are replaced.
        cnn.close();
        if (bMatchProv) {
            // A posting has two accounts, each with its own three fields; the balance table below
            // has one.
            matchTable(folder, chain, QStringLiteral("prov_ki"),
                       QStringLiteral("Сопоставление аналитики проводок"),
                       {{QStringLiteral("debet"), QStringLiteral("TELN_D")},
                        {QStringLiteral("kredit"), QStringLiteral("TELN_K")}});
        }
        if (bMatchSaldo) {
            matchTable(folder, chain, QStringLiteral("saldo"),
                       QStringLiteral("Сопоставление аналитики остатков"),
                       {{QStringLiteral("Schet"), QStringLiteral("TELN")}});
        }
    } catch (...) {
        objMainForm().HideStatusProgress();
        // Rethrowing with a bare throw keeps the exception's own type for the caller.
        throw;
    }
}

void Match1CAnalytics()
{
    const std::optional<frm1C_Teln::Result> choice = frm1C_Teln::open(nullptr);
    // A cancelled dialog ends the command without a message.
    if (!choice || choice->folder.isEmpty())
        return;
    try {
        MatchAnalyticsInFolder(choice->folder, choice->bMatchSaldo, choice->bMatchProv);
    } catch (const std::exception &error) {
        MsgBox(platform::errorText(error), PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Ворсент"));
        return;
    }
    // Shown whenever no exception came, also when neither table was ticked.
    MsgBox(QStringLiteral("Процесс сопоставления аналитики завершен"), PromptButtons::Ok,
           PromptIcon::Information, QStringLiteral("Ворсент"));
}

}  // namespace wizard
