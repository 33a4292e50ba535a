// The one compiled copy, per library, of the JSON templates NlohmannJson.h declares.
#include <tovra/thirdparty/NlohmannJson.h>

#ifdef TOVRA_NLOHMANN_JSON_TEMPLATES
TOVRA_NLOHMANN_JSON_TEMPLATES()
#endif
