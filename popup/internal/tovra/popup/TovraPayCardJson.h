#pragma once

// How the card's Flagsmith records map to JSON; only the card's source and its tests need it, so
// the installed header stays free of the JSON library.

#include <tovra/popup/TovraPayCard.h>

#include <tovra/engine/json/JsonRecord.h>

namespace TovraPopup {

TOVRA_JSON_RECORD(TovraPayCard::FlagsmithTrait, trait_key, trait_value)
TOVRA_JSON_RECORD(TovraPayCard::FlagsmithIdentityRequest, identifier, traits)
TOVRA_JSON_RECORD(TovraPayCard::FlagsmithFeature, name)
TOVRA_JSON_RECORD(TovraPayCard::FlagsmithFlag, enabled, feature)
TOVRA_JSON_RECORD(TovraPayCard::FlagsmithIdentityResponse, flags)

} // namespace TovraPopup
