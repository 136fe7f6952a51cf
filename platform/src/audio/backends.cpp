// The list of backends behind the enumerator (see backends.h).
#include "audio/backends.h"

#include <mutex>

#include "audio/virtual_card.h"

namespace platform::audio {
namespace {

class ListedBackends final : public Backend {
 public:
  void choose(std::vector<Backend*> list) {
    std::lock_guard<std::mutex> hold(lock_);
    listed_ = std::move(list);
  }

  std::vector<std::shared_ptr<Endpoint>> endpoints(EDataFlow flow, DWORD stateMask) override {
    std::vector<std::shared_ptr<Endpoint>> out;
    for (EDataFlow f : {eRender, eCapture}) {
      if (flow != eAll && flow != f) continue;
      for (Backend* b : list()) {
        auto some = b->endpoints(f, stateMask);
        out.insert(out.end(), some.begin(), some.end());
      }
    }
    return out;
  }
  std::shared_ptr<Endpoint> find(const std::wstring& id) override {
    for (Backend* b : list())
      if (auto e = b->find(id)) return e;
    return nullptr;
  }
  std::shared_ptr<Endpoint> defaultEndpoint(EDataFlow flow) override {
    for (Backend* b : list())
      if (auto e = b->defaultEndpoint(flow)) return e;
    return nullptr;
  }
  HRESULT injectedFailure(AudioCall call, const std::wstring& endpointId) override {
    return card().injectedFailure(call, endpointId);
  }

 private:
  std::vector<Backend*> list() {
    std::lock_guard<std::mutex> hold(lock_);
    return listed_;
  }
  std::mutex lock_;
  std::vector<Backend*> listed_{&card()};
};

ListedBackends& listedBackends() {
  static ListedBackends* theList = new ListedBackends;
  return *theList;
}

}  // namespace

void chooseBackends(const BackendChoice& choice) {
  std::vector<Backend*> list;
  for (const std::string& name : choice.listed) {
    if (name == "virtual") {
      list.push_back(&card());
    } else if (name == "alsa") {
      configureAlsa(choice.alsa);
      list.push_back(&alsaBackend());
    } else if (name == "jack") {
      configureJack(choice.jack);
      list.push_back(&jackBackend());
    }
  }
  listedBackends().choose(std::move(list));
}

Backend& listedBackendsForEnumerator() { return listedBackends(); }

}  // namespace platform::audio
