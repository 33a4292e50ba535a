/*
 * Gathers the sample's set-up values: the API key from the engine's settings, the layout and
 * pictures through ScreenFiles.
 */
#include "app/SampleAppSettings.h"

#include "shell/ScreenFiles.h"

#include <tovra/engine/core/Settings.h>

namespace Tovra::Samples {

SampleAppSettings SampleAppSettings::From(const Engine::Settings& settings)
{
    SampleAppSettings values;
    values.apiKey = settings.GetString(API_KEY);
    values.mainLayout = ScreenFiles::MainLayout();
    // The order here becomes the picture index, so keep it.
    for (const char* id : {"fistful_of_potions", "barrel_of_potions", "battle_pass", "small_resource_shipment_1"})
        values.itemImages.push_back(ScreenFiles::ImageDataUrl(std::string(id) + ".svg"));
    return values;
}

} // namespace Tovra::Samples
