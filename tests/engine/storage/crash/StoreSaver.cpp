// Saves both stores in a loop until it is killed: each round a new complete state, first in the
// preferences, then in the secure storage. It carries on from the state it finds and says
// "saving" on stdout once it starts.
#include <tovra/engine/storage/FileKeyProvider.h>
#include <tovra/engine/storage/PreferenceStore.h>
#include <tovra/engine/storage/SecureStorage.h>

#include "SavedState.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

using namespace Tovra::Engine;
using namespace Tovra::Testing;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        PreferenceStore preferences(folder / PREFERENCES_FILE);
        SecureStorage secure(folder / SECURE_FILE, std::make_shared<FileKeyProvider>(folder / KEY_FILE));
        // From the last round the secure storage holds: a round killed between the two saves
        // is done again, so the preferences are never more than one round ahead.
        int counter = secure.GetInt("counter");
        std::puts("saving");
        std::fflush(stdout);
        for (;;) {
            ++counter;
            const auto payload = PayloadFor(counter);
            preferences.SetInt("counter", counter);
            preferences.SetString("payload", payload);
            preferences.Save();
            secure.SetInt("counter", counter);
            secure.SetString("payload", payload);
            secure.Save();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store saver: %s\n", e.what());
        return 1;
    }
}
