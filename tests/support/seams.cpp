/*
 * Keeps the list of watched seams and checks them around each test. installListener() adds the
 * core seams and a gtest listener, which resets the program-wide state and lets the seams remember
 * their values before a test, then restores them after it. A seam that had to be put back is named
 * on stderr and sets leftChanged. The test's own result stays as it is: only exitCode() turns the
 * flag into a failure, so a test main must return its value.
 */
#include "seams.h"

#include "engine/enginestate.h"
#include "engine/scriptrunner.h"
#include "platform/prompt.h"
#include "schema/mainformport.h"
#include "schema/shemaports.h"

#include <QList>
#include <cstdio>
#include <gtest/gtest.h>

namespace seams {
namespace {

// A function-local static, because seams_wizards.cpp calls watch() from a static initializer, when
// a namespace-scope list might not be constructed yet.
QList<Watch> &watched()
{
    static QList<Watch> list;
    return list;
}

bool leftChanged = false;

// A seam read through a getter and set back to its default by a setter given
// the default (nullptr or an empty text): changed when the two differ.
template <class Value>
Watch watchDefault(const char *name, std::function<Value()> get, std::function<void()> reset)
{
    // Nothing to remember, as the default is known: the value is read, reset, then read again, and
    // a difference means the test left it changed.
    return Watch{name, [] {}, [get, reset] {
                     const Value before = get();
                     reset();
                     return before != get();
                 }};
}

void watchCoreSeams()
{
    watch(watchDefault<platform::Prompt *>(
        "prompt", [] { return &platform::prompt(); }, [] { platform::setPrompt(nullptr); }));
    watch(watchDefault<MainFormPort *>(
        "main form", [] { return &objMainForm(); }, [] { setMainForm(nullptr); }));
    watch(watchDefault<SchemaChooserPort *>(
        "schema chooser", [] { return &shemaChooser(); }, [] { setSchemaChooser(nullptr); }));
    watch(watchDefault<SchemaLoadHooks *>(
        "schema load hooks", [] { return &shemaLoadHooks(); },
        [] { setSchemaLoadHooks(nullptr); }));
    watch(watchDefault<QString>(
        "program folder", [] { return platform::programFolder(); },
        [] { platform::setProgramFolder(QString()); }));
    watch(watchDefault<QString>(
        "secrets key file", [] { return platform::secretKeyFile(); },
        [] { platform::setSecretKeyFile(QString()); }));
    watch(watchSetter<shemafile::SaveProbe>("save probe", &shemafile::setSaveProbe));
    watch(watchSetter<std::function<void(const QString &)>>("prepare observer",
                                                            &platform::setPrepareObserver));
    watch(watchSetter<std::function<void()>>("statement probe", &platform::setStatementProbe));
    watch(watchSetter<int>("prepare fault row", &engine::setPrepareFaultRow));
    watch(watchSetter<RoutineOverride>("routine override", &setConversionRoutineOverride));
    watch(watchSetter<RelateOverride>("relation override", &setRelateObjectsOverride));
    // Given an empty value, this setter installs a real function, so the plain test for non-empty
    // would report a change after every test.
    watch(watchSetterWithDefault<SourceColumnsReader>("source columns reader",
                                                      &setSourceColumnsReader));
    watch(watchSetter<ScriptRunnerHost *>("script runner host", &setScriptRunnerHost));
}

class SeamListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        // Comes before remember(), so the seams are remembered as they stand after the reset.
        state::resetAll();
        for (const Watch &seam : watched())
            seam.remember();
    }

    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        for (const Watch &seam : watched()) {
            // restore() also does the putting back, so it must run for each seam, even after one
            // was found changed.
            if (seam.restore()) {
                std::fprintf(stderr, "[  SEAM    ] %s.%s left the %s changed\n",
                             test.test_suite_name(), test.name(), seam.name);
                leftChanged = true;
            }
        }
    }
};

}  // namespace

void watch(Watch seam)
{
    watched().append(std::move(seam));
}

void installListener()
{
    watchCoreSeams();
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeamListener);
}

int exitCode(int result)
{
    if (leftChanged) {
        std::fprintf(stderr, "A test left a seam changed (see the SEAM lines above).\n");
        return 1;
    }
    return result;
}

}  // namespace seams
