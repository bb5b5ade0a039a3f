#include "base/LoadableModule.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quillery;

namespace {

// No module's table has this version.
struct SomeTable {
    static constexpr int kVersion = 999;
    int version;
};

} // namespace

TEST(LoadableModule, LooksOnlyInTheProgramsFolderAndReportsWhatFails)
{
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath());

    // A path of any kind is refused before anything is looked up; a bare name that is not there,
    // or is no module, does not load.
    const QString names[] = {QString(), QStringLiteral("../bin/libquillery-crypto.so"),
                             QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"), QStringLiteral("libz.so.1"),
                             QStringLiteral("libquillery-missing.so"), QStringLiteral("base_tests")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        LoadableModule module(name);
        EXPECT_FALSE(module.isLoaded());
        ASSERT_TRUE(module.error());
        EXPECT_EQ(module.error()->fileName, name);
        EXPECT_FALSE(module.error()->reason.isEmpty());
        EXPECT_EQ(module.symbol(kModuleEntryName), nullptr);

        const ModuleEntry<SomeTable> entry = loadModuleEntry<SomeTable>(name);
        EXPECT_EQ(entry.table, nullptr);
        ASSERT_TRUE(entry.error);
        EXPECT_TRUE(entry.error->description().startsWith(QStringLiteral("The module ") + name + QStringLiteral(" cannot be used: ")));
    }
}

TEST(LoadableModule, RefusesAModuleBuiltForAnotherTable)
{
    // Any of the program's modules: it lies beside every program of the build.
    const QString name = QStringLiteral("libquillery-crypto.so");
    LoadableModule module(name);
    ASSERT_TRUE(module.isLoaded()) << module.error()->description().toStdString();
    EXPECT_NE(module.symbol(kModuleEntryName), nullptr);

    const ModuleEntry<SomeTable> entry = loadModuleEntry<SomeTable>(name);
    EXPECT_EQ(entry.table, nullptr);
    ASSERT_TRUE(entry.error);
    EXPECT_EQ(entry.error->reason, u"it was built for another version of the program");
}
