/*
 * Creates the shell's taskbar object, initialises it and wraps it in an adapter that passes
 * progress on to one window's button. If creation or initialisation fails, the caller gets null.
 */
#include "Platform/windows/Win32Taskbar.h"

#include <objbase.h>
#include <shobjidl.h>

namespace platform::win32 {
namespace {

class TaskbarList : public ITaskbarProgress {
 public:
  // Takes over the caller's reference without an AddRef; the destructor releases it, so a copy
  // would release it twice.
  TaskbarList(ITaskbarList3* list, HWND window) : list_(list), window_(window) {}
  ~TaskbarList() override { list_->Release(); }
  TaskbarList(const TaskbarList&) = delete;
  TaskbarList& operator=(const TaskbarList&) = delete;

  // The results are not examined: the button's progress is a convenience.
  void SetProgressState(TaskbarProgressState state) override {
    list_->SetProgressState(window_, state == TaskbarProgressState::Normal ? TBPF_NORMAL : TBPF_NOPROGRESS);
  }
  void SetProgressValue(std::uint64_t completed, std::uint64_t total) override {
    list_->SetProgressValue(window_, completed, total);
  }

 private:
  ITaskbarList3* list_;
  HWND window_;
};

}  // namespace

std::unique_ptr<ITaskbarProgress> OpenTaskbarList(HWND window) {
  ITaskbarList3* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&list))) ||
      list == nullptr) {
    return nullptr;
  }
  // HrInit has to succeed before the list is used; no adapter owns the reference yet, so failure
  // releases it here.
  if (FAILED(list->HrInit())) {
    list->Release();
    return nullptr;
  }
  return std::make_unique<TaskbarList>(list, window);
}

}  // namespace platform::win32
