// Layouts and reference rows of the wizard's templates.
#include "wizards/wizardtemplates.h"

#include "platform/apperror.h"

#include <QDir>
#include <QFile>

namespace wizard {

namespace {

constexpr quint8 kCp866 = 0x65;

platform::DbfField C(const char *name, int length)
{
    platform::DbfField field;
    field.name = QString::fromLatin1(name);
    field.type = 'C';
    field.length = length;
    return field;
}

platform::DbfField N(const char *name, int length, int decimals = 0)
{
    platform::DbfField field;
    field.name = QString::fromLatin1(name);
    field.type = 'N';
    field.length = length;
    field.decimals = decimals;
    return field;
}

platform::DbfField D(const char *name)
{
    platform::DbfField field;
    field.name = QString::fromLatin1(name);
    field.type = 'D';
    field.length = 8;
    return field;
}

struct ApRow {
    int number;
    const char *name;
    const char *code;
    int valueMapping;
};

// The destination's posting analytics, in the order of the postings' field set.
// The codes are field names of the transfer files, so they keep to 8 characters
// ("d_" + code fits 10). prizn_sop 1: the 1C values must be mapped to destination
// values on step 4/5; 0: the value passes as it is.
const ApRow kApRows[] = {
    {1, "КБК", "KBK", 0},              // budget classification: the same codes everywhere
    {2, "ЭКР", "EKR", 0},              // economic classification: the same codes everywhere
    {3, "Организация", "DEP", 1},      // destination departments have codes of their own
    {4, "Подразделение", "SUB", 1},    // destination subdivisions have codes of their own
    {5, "Таб.номер", "EMP", 1},        // 1C employee codes are not tab numbers
    {6, "Номенклатура", "NOMEN", 1},   // destination nomenclature has codes of its own
    {7, "Инвент. номер", "INV", 0},    // inventory numbers are carried over unchanged
    {8, "КАУ", "KAU", 1},              // analytical codes are chosen from the destination
    {9, "Счет организации", "DEP_ACC", 1},  // accounts are chosen from the destination
    {10, "ТМЦ", "TMC", 1},             // stock items have codes of their own
    {11, "Дата", "INDATE", 0},         // a date is taken as it is
};

// 1C analytic kinds and the unload files that hold their dictionaries.
const char *const kVygrRows[][2] = {
    {"Сотрудники", "sotr"},
    {"Подразделения", "podr"},
    {"Контрагенты", "kontr"},
    {"Основные средства", "os"},
    {"Материалы", "mater"},
    {"Номенклатура", "nomen"},
};

QVector<TemplateTable> buildTemplates()
{
    QVector<TemplateTable> list;
    list.append({QStringLiteral("s_sbs.dbf"),
                 {N("cnt", 6), C("sbs107_d", 30), C("sbs107_k", 30), C("ekr", 10),
                  C("sbs70_d", 8), C("osgu_d", 10), C("sbs70_k", 8), C("osgu_k", 10),
                  C("econ_oper", 10), C("oper_name", 200)},
                 {}});
    TemplateTable sbs1c{QStringLiteral("1c_sbs.dbf"), {C("sbs", 30), C("teln_sbs", 8)}, {}};
    for (int n = 1; n <= 5; ++n)
        sbs1c.fields.append(C(qPrintable(QStringLiteral("s_a%1").arg(n)), 60));
    for (int n = 1; n <= 5; ++n)
        sbs1c.fields.append(C(qPrintable(QStringLiteral("teln_dict%1").arg(n)), 60));
    for (int n = 1; n <= 5; ++n)
        sbs1c.fields.append(C(qPrintable(QStringLiteral("dict%1_code").arg(n)), 20));
    list.append(sbs1c);

    TemplateTable ap{QStringLiteral("teln_ap.dbf"),
                     {N("num_ap", 4), C("name_Ap", 60), C("code_ap", 20), N("prizn_sop", 1)},
                     {}};
    for (const ApRow &row : kApRows) {
        ap.rows.append({row.number, QString::fromUtf8(row.name), QString::fromLatin1(row.code),
                        row.valueMapping});
    }
    list.append(ap);

    list.append({QStringLiteral("1c_dict.dbf"),
                 {C("s_sbs", 30), C("s_dict", 60), C("teln_dict", 60), N("lev", 1)},
                 {}});
    TemplateTable vygr{QStringLiteral("1c_vygr.dbf"), {C("Dict_name", 60), C("filename", 60)}, {}};
    for (const auto &row : kVygrRows)
        vygr.rows.append({QString::fromUtf8(row[0]), QString::fromLatin1(row[1])});
    list.append(vygr);

    list.append({QStringLiteral("1c_ap.dbf"),
                 {C("s_sbs", 30), C("s_dict", 60), C("s_val", 30), C("s_name", 150),
                  C("teln_dict", 60), C("dict_val", 30), C("dict_name", 150),
                  C("dict_code", 20)},
                 {}});

    TemplateTable rest{QStringLiteral("1c_rest.dbf"),
                       {C("s_sbs", 30), C("teln_sbs", 8), N("sum_d", 17, 2), N("sum_k", 17, 2),
                        N("kol", 15, 3), C("dat", 10)},
                       {}};
    const QStringList codes = analyticCodes();
    for (const QString &code : codes)
        rest.fields.append(C(qPrintable(code), 30));
    list.append(rest);

    TemplateTable prov{QStringLiteral("1c_prov.dbf"),
                       {C("nom_doc", 30), D("data"), C("type_doc", 60), N("kol_vo", 15, 3),
                        C("oper_name", kPostingTextWidth), N("sum", 17, 2), C("econ_oper", 10),
                        C("prov_name", 100), C("debet", 8), C("kredit", 8)},
                       {}};
    for (const QString &code : codes)
        prov.fields.append(C(qPrintable(QStringLiteral("d_") + code), 30));
    for (const QString &code : codes)
        prov.fields.append(C(qPrintable(QStringLiteral("k_") + code), 30));
    list.append(prov);

    list.append({QStringLiteral("s_prov.dbf"),
                 {N("docp_id", 12), N("zap_n", 12), C("vid_dok", 10), C("nm_dok", 100),
                  C("n_dok", 20), C("undok", 30), D("data_op"), C("deb", 8), C("deb_osgu", 10),
                  C("kre", 8), C("kre_osgu", 10), C("econ_oper", 10), N("sum", 17, 2),
                  C("sod", kPostingTextWidth), C("k_fuk", 20), C("kek", 10), C("k_org", 20),
                  C("k_urg", 20), C("k_vsd", 20), C("tabnum", 20), C("modp3", 20), C("ist", 20)},
                 {}});
    list.append({QStringLiteral("OS_MOL.dbf"),
                 {N("ID", 10), C("MNEMO", 20), C("TAB_NUM", 20), C("NAME", 100)},
                 {}});
    // The merged balances of the DOS accounting complex (the balance-file tool):
    // the five fields it fills, in the code page of the complex's files.
    list.append({QStringLiteral("rest.dbf"),
                 {C("SBS", 20), D("MON"), N("sum_d", 17, 2), N("sum_k", 17, 2), N("kol", 15, 3)},
                 {},
                 kCp866});
    return list;
}

}  // namespace

QStringList analyticCodes()
{
    QStringList codes;
    for (const ApRow &row : kApRows)
        codes << QString::fromLatin1(row.code);
    return codes;
}

const QVector<TemplateTable> &wizardTemplates()
{
    static const QVector<TemplateTable> list = buildTemplates();
    return list;
}

void writeWizardTemplates(const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        throw platform::AppError(platform::Error::PathFileAccess, QStringLiteral("Wizard"),
                                 QStringLiteral("Не удалось создать каталог %1").arg(folder));
    }
    for (const TemplateTable &table : wizardTemplates()) {
        const QString path = QDir(folder).filePath(table.fileName);
        QFile::remove(path);
        platform::DbfFile::create(path, table.fields, table.codePage);
        if (table.rows.isEmpty())
            continue;
        platform::DbfFile file;
        file.open(path);
        QVector<QByteArray> records;
        const QVector<bool> all(table.fields.size(), true);
        for (const auto &row : table.rows)
            records.append(file.encodeRecord(row, all));
        file.appendRecords(records);
    }
}

}  // namespace wizard
