/*
 * Passes each call of the public sandbox interface to one Backend, built from the configuration in
 * the constructor and owned through a unique_ptr until the Sandbox goes. Switches and queries go
 * to the part of the backend that holds the state in question, and nothing is cached or checked on
 * the way. Errors come through as that part raises them.
 */
#include <tovra/sandbox/Sandbox.h>

#include "ApiRoutes.h"
#include "Backend.h"
#include "TokenSigner.h"

namespace Tovra::Sandbox {

Sandbox::Sandbox(SandboxConfig config)
    : backend(std::make_unique<Backend>(std::move(config)))
{}

// Defaulted where Backend is a complete type, since unique_ptr must see the whole class to delete
// it.
Sandbox::~Sandbox() = default;

int Sandbox::Port() const { return backend->Port(); }

std::string Sandbox::BaseUrl() const { return backend->BaseUrl(); }

const std::string& Sandbox::ApiKey() const { return backend->ApiKey(); }

const std::string& Sandbox::FlagsmithKey() const { return backend->FlagsmithKey(); }

const std::string& Sandbox::AppClientId() const { return backend->AppClientId(); }

const std::string& Sandbox::RedirectUri() const { return backend->RedirectUri(); }

const std::string& Sandbox::AdminSecret() const { return backend->AdminSecret(); }

// With rotation on, a refresh uses up its token and hands back a new one; with it off, the same
// token goes on working.
void Sandbox::SetRefreshRotation(bool on) { backend->SignIns().SetRotation(on); }

void Sandbox::SetTokenLifetime(std::chrono::seconds lifetime) { backend->SignIns().SetTokenLifetime(lifetime); }

// Authorization codes and remembered browsers stay; a state folder, when attached, has its grants
// file rewritten without any grants.
void Sandbox::RevokeRefreshTokens() { backend->SignIns().RevokeRefreshTokens(); }

std::string Sandbox::IssueLinkCode() { return backend->LinkCodes().Issue(); }

void Sandbox::SetFlag(const std::string& name, bool enabled) { backend->Flags().Set(name, enabled); }

std::string Sandbox::MintIdToken(const std::string& subject, const std::string& email, const std::string& name,
                                 std::chrono::seconds lifetime) const
{
    return backend->Tokens().Mint(subject, email, name, lifetime);
}

void Sandbox::SetOrderAmountsAsNumbers(bool on) { backend->Api().SetAmountsAsNumbers(on); }

bool Sandbox::MarkPaid(const std::string& checkoutId) { return backend->Checkouts().MarkPaid(checkoutId); }

std::vector<std::string> Sandbox::CheckoutIds() const { return backend->Checkouts().Ids(); }

void Sandbox::SetFault(const std::string& path, FaultPlan plan) { backend->Faults().Set(path, std::move(plan)); }

void Sandbox::ClearFaults() { backend->Faults().Clear(); }

std::vector<RecordedCall> Sandbox::Calls() const { return backend->Calls().Calls(); }

bool Sandbox::WaitForCalls(std::size_t count, std::chrono::milliseconds deadline) const
{
    return backend->Calls().WaitFor(count, deadline);
}

bool Sandbox::WaitForArrivals(std::size_t count, std::chrono::milliseconds deadline) const
{
    return backend->Calls().WaitForArrivals(count, deadline);
}

void Sandbox::ClearCalls() { backend->Calls().Clear(); }

} // namespace Tovra::Sandbox
