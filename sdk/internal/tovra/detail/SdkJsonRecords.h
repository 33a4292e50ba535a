#pragma once

// How the SDK's records map to JSON. Kept out of the public headers so a game that includes
// them does not parse the JSON library; only the SDK's own sources (and its tests) need it.

#include <tovra/core/TovraCheckout.h>
#include <tovra/models/CheckoutBody.h>
#include <tovra/models/CheckoutResponse.h>
#include <tovra/models/CustomLoginBody.h>
#include <tovra/models/LinkBody.h>
#include <tovra/models/LinkGameCenterBody.h>
#include <tovra/models/LinkGooglePlayGamesBody.h>
#include <tovra/models/LinkResponse.h>
#include <tovra/models/LoginFacebook.h>
#include <tovra/models/LoginGameCenterBody.h>
#include <tovra/models/LoginGooglePlayGamesBody.h>
#include <tovra/models/LoyaltyUrlBody.h>
#include <tovra/models/LoyaltyUrlResponse.h>

#include <tovra/engine/json/JsonRecord.h>

namespace Tovra::Core {

TOVRA_JSON_RECORD(TovraCheckout::CheckoutItemData, id, pricePerItem, quantity, imageUrl, name, description)
TOVRA_JSON_RECORD(TovraCheckout::CheckoutResponse, url, id)

} // namespace Tovra::Core

namespace Tovra::Models {

// The Game Center verification first: the link body reuses it.
TOVRA_JSON_RECORD(LoginGameCenterBody::Player, bundleId, teamPlayerId)
TOVRA_JSON_RECORD(LoginGameCenterBody::Response, signature, salt, publicKeyUrl, timestamp)
TOVRA_JSON_RECORD(LoginGameCenterBody::Verification, player, response)
TOVRA_JSON_RECORD(LoginGameCenterBody::User, id)
TOVRA_JSON_RECORD(LoginGameCenterBody, code, verification, user)
TOVRA_JSON_RECORD(CheckoutBody::Item, id)
TOVRA_JSON_RECORD(CheckoutBody::User, id)
TOVRA_JSON_RECORD(CheckoutBody, item, user)
TOVRA_JSON_RECORD(CheckoutResponse, url)
TOVRA_JSON_RECORD(CustomLoginBody::User, id, profile_image_url)
TOVRA_JSON_RECORD(CustomLoginBody, code, user)
TOVRA_JSON_RECORD(LinkBody::User, id)
TOVRA_JSON_RECORD(LinkBody, codeChallenge, user)
TOVRA_JSON_RECORD(LinkGameCenterBody::User, id)
TOVRA_JSON_RECORD(LinkGameCenterBody, codeChallenge, verification, user)
TOVRA_JSON_RECORD(LinkGooglePlayGamesBody::User, id)
TOVRA_JSON_RECORD(LinkGooglePlayGamesBody, codeChallenge, authCode, user)
TOVRA_JSON_RECORD(LinkResponse, codeChallenge)
TOVRA_JSON_RECORD(LoginFacebook::User, id)
TOVRA_JSON_RECORD(LoginFacebook, code, appId, inputToken, user)
TOVRA_JSON_RECORD(LoginGooglePlayGamesBody::User, id)
TOVRA_JSON_RECORD(LoginGooglePlayGamesBody, code, authCode, user)
TOVRA_JSON_RECORD(LoyaltyUrlBody::User, id)
TOVRA_JSON_RECORD(LoyaltyUrlBody, user)
TOVRA_JSON_RECORD(LoyaltyUrlResponse, url)

} // namespace Tovra::Models
