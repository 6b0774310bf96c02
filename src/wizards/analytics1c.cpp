#include "wizards/analytics1c.h"

#include "platform/dbffolderconnection.h"
#include "platform/errortext.h"
#include "platform/prompt.h"
#include "platform/recordset.h"
#include "platform/shortpath.h"
#include "schema/decl.h"
#include "schema/mainformport.h"
#include "ui/dialogstate.h"
#include "ui/editors/modaldialog.h"
#include "ui/frmdir.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::MsgBox;
using platform::PromptButtons;
using platform::PromptIcon;

namespace wizard {

Match1CChoice &match1CChoice()
{
    static Match1CChoice choice;
    return choice;
}

std::function<void(QWidget *owner)> &toolFolderDialog()
{
    static std::function<void(QWidget *)> dialog = [](QWidget *owner) {
        frmDir::showModal(owner);
    };
    return dialog;
}

frm1C_Teln::frm1C_Teln(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm1C_Teln"));
    setWindowTitle(QString());
    Label1 = new QLabel(QStringLiteral("Каталог выгрузки данных из 1С:"), this);
    fld1CFolder = new QLineEdit(this);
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
    toolFolderDialog()(this);
    const QString &folder = state::dialogs().strWorkFolder;
    if (!folder.isEmpty())
        fld1CFolder->setText(ShortPath(folder, 70));
}

void frm1C_Teln::btnOK_Click()
{
    if (state::dialogs().strWorkFolder.isEmpty()) {
        MsgBox(QStringLiteral("Не указан каталог выгрузки"), PromptButtons::Ok,
               PromptIcon::Information, QStringLiteral("Сообщение"));
        return;
    }
    match1CChoice().bMatchSaldo = Check1->isChecked();
    match1CChoice().bMatchProv = Check2->isChecked();
    accept();
}

void frm1C_Teln::btnCancel_Click()
{
    state::dialogs().strWorkFolder.clear();
    reject();
}

namespace {

QString text(const platform::Recordset &rs, int index)
{
    const QVariant value = rs.value(index);
    return value.isNull() ? QString() : value.toString().trimmed();
}

// The chain account -> kind of a level (ps01) -> feature code (acc_ap1C).
class Chain {
public:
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
            if (!m_codes.contains(kind))
                m_codes.insert(kind, text(*codes, 1));
        }
    }

    // The feature code of level 1..3 of account; empty when the chain breaks.
    QString code(const QString &account, int level) const
    {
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

struct Target {
    QString accountField;
    QString prefix;  // TELN_D, TELN_K, TELN
};

// One table: for every record, the codes of its accounts' levels, written by
// one UPDATE of that record.
void matchTable(platform::Connection &cnn, const Chain &chain, const QString &table,
                const QString &progressText, const QList<Target> &targets)
{
    QStringList columns{QStringLiteral("RECNO() AS wz_recno")};
    for (const Target &target : targets)
        columns << target.accountField;
    auto rs = cnn.openRecordset(QStringLiteral("SELECT %1 FROM %2 ORDER BY RECNO()")
                                    .arg(columns.join(QStringLiteral(", ")), table));
    struct Row {
        qint64 recno;
        QStringList accounts;
    };
    QVector<Row> rows;
    for (; !rs->eof(); rs->moveNext()) {
        Row row{rs->value(0).toLongLong(), {}};
        for (int t = 0; t < targets.size(); ++t)
            row.accounts << text(*rs, t + 1);
        rows.append(row);
    }
    rs->close();

    objMainForm().ShowStatusProgress(progressText, qint16(qMin(rows.size(), 32767)));
    for (const Row &row : rows) {
        QStringList sets;
        QVariantList params;
        for (int t = 0; t < targets.size(); ++t) {
            for (int level = 1; level <= 3; ++level) {
                const QString code = chain.code(row.accounts[t], level);
                if (code.isEmpty())
                    continue;
                sets << QStringLiteral("%1%2 = ?").arg(targets[t].prefix).arg(level);
                params << code;
            }
        }
        if (!sets.isEmpty()) {
            params << row.recno;
            cnn.execute(QStringLiteral("UPDATE %1 SET %2 WHERE RECNO() = ?")
                            .arg(table, sets.join(QStringLiteral(", "))),
                        params);
        }
        objMainForm().setProgressValue(objMainForm().progressValue() + 1);
        objMainForm().doEvents();
    }
    objMainForm().HideStatusProgress();
}

}  // namespace

void Match1CAnalytics()
{
    {
        frm1C_Teln dialog;
        runModal(dialog);
    }
    const QString folder = state::dialogs().strWorkFolder;
    if (folder.isEmpty())
        return;
    const Match1CChoice choice = match1CChoice();
    try {
        platform::DbfFolderConnection cnn(folder);
        cnn.setCommandTimeout(15);
        const Chain chain(cnn);
        if (choice.bMatchProv) {
            matchTable(cnn, chain, QStringLiteral("prov_ki"),
                       QStringLiteral("Сопоставление аналитики проводок"),
                       {{QStringLiteral("debet"), QStringLiteral("TELN_D")},
                        {QStringLiteral("kredit"), QStringLiteral("TELN_K")}});
        }
        if (choice.bMatchSaldo) {
            matchTable(cnn, chain, QStringLiteral("saldo"),
                       QStringLiteral("Сопоставление аналитики остатков"),
                       {{QStringLiteral("Schet"), QStringLiteral("TELN")}});
        }
        cnn.close();
    } catch (const std::exception &error) {
        objMainForm().HideStatusProgress();
        MsgBox(platform::errorText(error), PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Ворсент"));
        return;
    }
    MsgBox(QStringLiteral("Процесс сопоставления аналитики завершен"), PromptButtons::Ok,
           PromptIcon::Information, QStringLiteral("Ворсент"));
}

}  // namespace wizard
