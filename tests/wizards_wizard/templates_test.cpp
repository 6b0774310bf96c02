// The wizard's DBF templates as the build installs them beside the program:
// every table's fields in order, the rows of the two reference tables, and the
// analytic fields of the two 1C transfer files. The expected layouts are
// written out here, not taken from the template generator.
#include "dbf/dbffile.h"
#include "platform/programfolder.h"
#include "testutil.h"
#include "wizards/wizard.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The destination's posting analytics: number, name, code.
struct Analytic {
    int number;
    const char *name;
    const char *code;
};
// The order counts twice: withAnalytics() appends the codes in it, and the teln_ap.dbf test
// compares record r with entry r. The number of entries is also the expected record count.
const Analytic kAnalytics[] = {
    {1, "КБК", "KBK"},           {2, "ЭКР", "EKR"},
    {3, "Организация", "DEP"},   {4, "Подразделение", "SUB"},
    {5, "Таб.номер", "EMP"},     {6, "Номенклатура", "NOMEN"},
    {7, "Инвент. номер", "INV"}, {8, "КАУ", "KAU"},
    {9, "Счет организации", "DEP_ACC"}, {10, "ТМЦ", "TMC"},
    {11, "Дата", "INDATE"},
};

// Appends the whole block of codes once per prefix, so the d_ fields of 1c_prov.dbf all come
// before the k_ ones: 10 own fields plus 2 x 11 make 32. One null prefix gives the bare codes, as
// in 1c_rest.dbf with 6 + 11 = 17. An empty prefix list would add nothing.
QStringList withAnalytics(QStringList fields, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        for (const Analytic &a : kAnalytics)
            fields << prefix + QString::fromLatin1(a.code);
    }
    return fields;
}

struct Layout {
    const char *file;
    QStringList fields;
};

QList<Layout> expectedLayouts()
{
    QStringList sbs1c{"sbs", "teln_sbs", "s_a1", "s_a2", "s_a3", "s_a4", "s_a5"};
    // Two separate loops, because the table holds the five names first and then the five codes,
    // not name and code in pairs.
    for (int n = 1; n <= 5; ++n)
        sbs1c << QStringLiteral("teln_dict%1").arg(n);
    for (int n = 1; n <= 5; ++n)
        sbs1c << QStringLiteral("dict%1_code").arg(n);
    return {
        {"s_sbs.dbf",
         {"cnt", "sbs107_d", "sbs107_k", "ekr", "sbs70_d", "osgu_d", "sbs70_k", "osgu_k",
          "econ_oper", "oper_name"}},
        {"1c_sbs.dbf", sbs1c},
        {"teln_ap.dbf", {"num_ap", "name_Ap", "code_ap", "prizn_sop"}},
        {"1c_dict.dbf", {"s_sbs", "s_dict", "teln_dict", "lev"}},
        {"1c_vygr.dbf", {"Dict_name", "filename"}},
        {"1c_ap.dbf",
         {"s_sbs", "s_dict", "s_val", "s_name", "teln_dict", "dict_val", "dict_name",
          "dict_code"}},
        {"1c_rest.dbf",
         withAnalytics({"s_sbs", "teln_sbs", "sum_d", "sum_k", "kol", "dat"}, {QString()})},
        {"1c_prov.dbf",
         withAnalytics({"nom_doc", "data", "type_doc", "kol_vo", "oper_name", "sum", "econ_oper",
                        "prov_name", "debet", "kredit"},
                       {"d_", "k_"})},
        {"s_prov.dbf",
         {"docp_id", "zap_n", "vid_dok", "nm_dok", "n_dok", "undok", "data_op", "deb",
          "deb_osgu", "kre", "kre_osgu", "econ_oper", "sum", "sod", "k_fuk", "kek", "k_org",
          "k_urg", "k_vsd", "tabnum", "modp3", "ist"}},
        {"OS_MOL.dbf", {"ID", "MNEMO", "TAB_NUM", "NAME"}},
    };
}

QString installedTemplate(const char *file)
{
    // Replaces a program folder that an earlier test in the same process may have set, before
    // programFolder() is asked.
    platform::setProgramFolder(QString());
    return QDir(QDir(platform::programFolder()).filePath(QStringLiteral("Source")))
        .filePath(QString::fromLatin1(file));
}

}  // namespace

TEST(WizardTemplates, EveryTemplateHasItsFieldsInOrderAndOnlyReferenceTablesHaveRows)
{
    for (const Layout &layout : expectedLayouts()) {
        SCOPED_TRACE(layout.file);
        platform::DbfFile file;
        // A template that does not open ends the test here, so the layouts after it are not
        // checked in that run.
        ASSERT_NO_THROW(file.open(installedTemplate(layout.file)));
        QStringList names;
        for (const platform::DbfField &field : file.fields()) {
            // Both lists are lowered, so the letter case of a name is not checked, but a missing,
            // extra or moved field is.
            names << field.name.toLower();
            // A DBF field descriptor has 11 bytes for the name with its closing zero, which leaves
            // 10 characters; teln_dict1 uses them all.
            EXPECT_LE(field.name.size(), 10) << field.name.toStdString();
        }
        QStringList wanted;
        for (const QString &name : layout.fields)
            wanted << name.toLower();
        EXPECT_EQ(names, wanted);
        // Wrapping the name in QByteArray compares the text; == on two char pointers would compare
        // addresses.
        const bool reference = QByteArray(layout.file) == "teln_ap.dbf"
                               || QByteArray(layout.file) == "1c_vygr.dbf";
        EXPECT_EQ(file.recordCount() > 0, reference);
    }
}

TEST(WizardTemplates, AnalyticsListHoldsTheElevenPostingAnalytics)
{
    platform::DbfFile file;
    ASSERT_NO_THROW(file.open(installedTemplate("teln_ap.dbf")));
    // Has to stop the test on a mismatch, since the loop below reads as many records as kAnalytics
    // has entries.
    ASSERT_EQ(int(file.recordCount()), int(std::size(kAnalytics)));
    const int number = file.fieldIndex(QStringLiteral("num_ap"));
    const int name = file.fieldIndex(QStringLiteral("name_Ap"));
    const int code = file.fieldIndex(QStringLiteral("code_ap"));
    const int mapping = file.fieldIndex(QStringLiteral("prizn_sop"));
    for (int r = 0; r < int(std::size(kAnalytics)); ++r) {
        const Analytic &a = kAnalytics[r];
        EXPECT_FALSE(file.isDeleted(quint32(r)));
        EXPECT_EQ(wizard::valueText(file.recordValue(quint32(r), number)), QString::number(a.number));
        EXPECT_EQ(wizard::valueText(file.recordValue(quint32(r), name)), QString::fromUtf8(a.name));
        EXPECT_EQ(wizard::valueText(file.recordValue(quint32(r), code)), QString::fromLatin1(a.code));
        const QString flag = wizard::valueText(file.recordValue(quint32(r), mapping));
        // Accepts either flag; which analytics carry 1 is checked through ReadDictionList() in the
        // value mapping tests.
        EXPECT_TRUE(flag == QStringLiteral("0") || flag == QStringLiteral("1")) << a.code;
    }
}
