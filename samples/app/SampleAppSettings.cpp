#include "app/SampleAppSettings.h"

#include "shell/ScreenFiles.h"

#include <tovra/engine/core/Settings.h>

namespace Tovra::Samples {

SampleAppSettings SampleAppSettings::From(const Engine::Settings& settings)
{
    SampleAppSettings values;
    values.apiKey = settings.GetString(API_KEY);
    values.mainLayout = ScreenFiles::MainLayout();
    return values;
}

} // namespace Tovra::Samples
