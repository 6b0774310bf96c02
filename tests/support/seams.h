// The program's test seams, installed for a scope: each object below puts a
// replacement in and the default back when it goes. The test mains watch
// every seam: a test that leaves one changed fails, and the seam is put back
// before the next test.
//
//   ScopedProgramFolder folder(dir.path());
//   ScopedSeam guard(frmWizard::folderDialog(), [](QWidget *) { return folder; });
#pragma once

#include "engine/cconvert.h"
#include "engine/conversiondispatch.h"
#include "platform/command.h"
#include "platform/odbcconnection.h"
#include "platform/programfolder.h"
#include "platform/secrets.h"
#include "schema/shemafile.h"
#include "schema/shemasave.h"
#include "schema/sourcecolumnsreader.h"
#include "ui/editors/modaldialog.h"

#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// A seam reached by reference (a std::function or a value the program keeps):
// holds the value given or set while it lives, then what was there before.
template <class T>
class ScopedSeam {
public:
    // Keeps what slot holds now, to put it back.
    explicit ScopedSeam(T &slot) : m_slot(slot), m_saved(slot) {}
    ScopedSeam(T &slot, std::type_identity_t<T> value)
        : m_slot(slot), m_saved(std::exchange(slot, std::move(value)))
    {
    }
    ~ScopedSeam() { m_slot = std::move(m_saved); }
    void set(T value) { m_slot = std::move(value); }
    ScopedSeam(const ScopedSeam &) = delete;
    ScopedSeam &operator=(const ScopedSeam &) = delete;

private:
    T &m_slot;
    T m_saved;
};

// A seam installed by a setter that takes an empty value for its default:
// holds the value set while it lives, then the default.
template <auto Setter, class T>
class ScopedSetting {
public:
    ScopedSetting() = default;
    explicit ScopedSetting(T value) { set(std::move(value)); }
    ~ScopedSetting() { Setter(T{}); }
    void set(T value) { Setter(std::move(value)); }
    ScopedSetting(const ScopedSetting &) = delete;
    ScopedSetting &operator=(const ScopedSetting &) = delete;
};

using ScopedProgramFolder = ScopedSetting<&platform::setProgramFolder, QString>;
using ScopedSecretKeyFile = ScopedSetting<&platform::setSecretKeyFile, QString>;
using ScopedSaveProbe = ScopedSetting<&shemafile::setSaveProbe, shemafile::SaveProbe>;
using ScopedAsideListFolder = ScopedSetting<&shemafile::setAsideListFolder, QString>;
using ScopedPrepareObserver =
    ScopedSetting<&platform::setPrepareObserver, std::function<void(const QString &)>>;
using ScopedStatementProbe = ScopedSetting<&platform::setStatementProbe, std::function<void()>>;
using ScopedPrepareFault = ScopedSetting<&engine::setPrepareFaultRow, int>;
using ScopedRoutineOverride = ScopedSetting<&setConversionRoutineOverride, RoutineOverride>;
using ScopedRelateOverride = ScopedSetting<&setRelateObjectsOverride, RelateOverride>;
using ScopedSourceColumnsReader = ScopedSetting<&setSourceColumnsReader, SourceColumnsReader>;
using ScopedModalRunner = ScopedSetting<&setModalRunner, ModalRunner>;

namespace seams {

// One watched seam: remember() runs before each test; restore() after it puts
// back the default (or what was remembered) and tells whether it had to.
struct Watch {
    const char *name;
    std::function<void()> remember;
    std::function<bool()> restore;
};

// Adds a seam to those watched after every test.
void watch(Watch seam);

template <class>
struct FunctionPointer;
template <class R, class... A>
struct FunctionPointer<std::function<R(A...)>> {
    using type = R (*)(A...);
};

// Whether two functions hold the same kind of callable (and, for plain
// function pointers, the same function).
template <class F>
bool sameCallable(const F &a, const F &b)
{
    if (a.target_type() != b.target_type())
        return false;
    using Pointer = typename FunctionPointer<F>::type;
    const Pointer *pa = a.template target<Pointer>();
    const Pointer *pb = b.template target<Pointer>();
    return !pa || !pb || *pa == *pb;
}

// A watch of a function reached by reference: remembered before each test,
// put back after it.
template <class F>
Watch watchFunction(const char *name, F &(*slot)())
{
    auto saved = std::make_shared<F>();
    return Watch{name, [saved, slot] { *saved = slot(); },
                 [saved, slot] {
                     const bool changed = !sameCallable(slot(), *saved);
                     slot() = *saved;
                     return changed;
                 }};
}

// A watch of a seam whose setter returns what it replaces and takes an empty
// value for its default.
template <class T, class Setter>
Watch watchSetter(const char *name, Setter setter)
{
    return Watch{name, [] {}, [setter] { return static_cast<bool>(setter(T{})); }};
}

// A watch of a seam whose setter returns what it replaces and installs its
// default function when given an empty one.
template <class F, class Setter>
Watch watchSetterWithDefault(const char *name, Setter setter)
{
    return Watch{name, [] {}, [setter] {
                     const F before = setter(F{});
                     return !sameCallable(before, setter(F{}));
                 }};
}

// Watches the seams of the core modules and installs the listener that resets
// the program-wide state before each test and checks every watched seam after it.
void installListener();
// After RUN_ALL_TESTS: 1 when a test left a seam changed, else result.
int exitCode(int result);

}  // namespace seams
