// The factory → adapters → outputs tree that DXGI hands out, independent of
// what stands behind the outputs: a capture source's monitors or the
// simulated display's. The tree is a snapshot taken when the factory is made, as on
// Windows, where a new factory is needed to see a new adapter.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dxgi.h"

namespace platform::dxgi {

// An output: answers IDXGIOutput and IDXGIOutput1. The query for
// IDXGIOutput1 goes through the fault plan, so a caller's handling of an
// output without it can be reached.
class OutputBase : public ComObject<IDXGIOutput1> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;

protected:
    HRESULT queryExtra(REFIID riid, void** object) override;
};

class Adapter final : public ComObject<IDXGIAdapter1> {
public:
    // `luid` tells adapters apart, as Windows' locally unique IDs do.
    Adapter(const std::wstring& description, UINT vendorId, LUID luid);
    // Takes over the caller's reference.
    void addOutput(IDXGIOutput1* output) { outputs_.push_back(output); }

    HRESULT EnumOutputs(UINT index, IDXGIOutput** out) override;
    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override;

protected:
    ~Adapter() override;
    HRESULT queryExtra(REFIID riid, void** object) override;

private:
    DXGI_ADAPTER_DESC1 desc_{};
    std::vector<IDXGIOutput1*> outputs_;
};

class Factory final : public ComObject<IDXGIFactory1> {
public:
    // Takes over the caller's reference.
    void addAdapter(Adapter* adapter) { adapters_.push_back(adapter); }

    HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** out) override;
    BOOL IsCurrent() override { return !current_ || current_() ? TRUE : FALSE; }
    // What IsCurrent asks; without one the snapshot never goes stale.
    void setCurrentCheck(std::function<bool()> check) { current_ = std::move(check); }

protected:
    ~Factory() override;
    HRESULT queryExtra(REFIID riid, void** object) override;

private:
    std::vector<Adapter*> adapters_;
    std::function<bool()> current_;
};

// Copies `text` into a fixed WCHAR field, cut to fit and always ended.
template <std::size_t N>
void copyName(WCHAR (&field)[N], const std::wstring& text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = L'\0';
}

}  // namespace platform::dxgi
