/*
 * Implements the right-click menu with one command class that serves the root and the verbs
 * beneath it, told apart by an enum value that also picks the row with title and flags. The root
 * hands out its verbs through an enumerator. GetState decides from the selection and the snapshot
 * whether a command shows, and Invoke passes the selected path and the verb's word to launch_verb.
 * The commands are reference counted, and the enumerator holds references of its own.
 */
#include "windows-shell/context-menu/verb_command.h"

#include <array>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "windows-shell/com-server/com_values.h"
#include "windows-shell/com-server/entry_guard.h"
#include "windows-shell/com-server/index_path.h"
#include "windows-shell/com-server/trace_text.h"
#include "windows-shell/context-menu/selection.h"
#include "windows-shell/context-menu/verb_launch.h"
#include "windows-shell/explorer-snap/shell_key.h"
#include "windows-shell/explorer-snap/shell_logs.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"

namespace tavlin::shell {
namespace {

using platform::ComObject;

struct VerbRow {
  std::string_view name;
  std::string_view title;
  EXPCMDFLAGS flags;
};
// Rows must stay in the order of ExplorerVerb, because row() uses the enum value as the index:
// StampDetails is 4 and picks "Stamp details".
constexpr std::array<VerbRow, 6> kVerbs{{
    {"Root", "Tavlin", ECF_HASSUBCOMMANDS},
    {"OpenOnTheWeb", "Open on the web", ECF_DEFAULT},
    {"Share", "Share\u2026", 0},
    {"Send", "Send\u2026", 0},
    {"StampDetails", "Stamp details", 0},
    {"CopyLink", "Copy link", ECF_SEPARATORBEFORE},
}};

const VerbRow& row(ExplorerVerb verb) { return kVerbs[static_cast<std::size_t>(verb)]; }

// A missing path or a missing index path counts as untracked. The slow flag is passed on to the
// lookup unchanged.
bool is_tracked(const std::optional<std::string>& path, bool ok_to_be_slow) {
  if (!path) return false;
  auto index_path = read_index_path();
  return index_path && lookup_snapshot_entry(*index_path, shell_key(*path), false, ok_to_be_slow);
}

// Walks a fixed list of commands. Clones carry the same commands but move on independently, each
// with its own position.
class VerbEnumerator final : public ComObject<IEnumExplorerCommand> {
 public:
  VerbEnumerator(std::vector<IExplorerCommand*> commands, ULONG index) : commands_(std::move(commands)), index_(index) {
    // The references taken here are given back in the destructor, so the commands outlive the
    // caller's own references.
    for (auto* c : commands_) c->AddRef();
  }
  ~VerbEnumerator() override {
    for (auto* c : commands_) c->Release();
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IExplorerCommand** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    return guarded("EnumNext", E_FAIL, [&] {
      ULONG given = 0;
      // With five commands, position 3 and a count of 4, two commands are given, the position
      // becomes 5 and the answer is S_FALSE. The caller owns one reference on each pointer it
      // receives.
      while (given < count && index_ < commands_.size()) {
        out[given] = commands_[index_++];
        out[given++]->AddRef();
      }
      if (fetched) *fetched = given;
      return given == count ? S_OK : S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    // The unsigned sum can wrap: position 3 plus 0xFFFFFFFF gives 2, which is less than 3, so the
    // position is pinned to the largest value and Next then gives nothing.
    index_ = index_ + count < index_ ? ~ULONG{0} : index_ + count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    index_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumExplorerCommand** copy) override {
    if (!copy) return E_POINTER;
    // The copy starts at the current position, not at the first command.
    return guarded("Clone", E_FAIL, [&] {
      *copy = new VerbEnumerator(commands_, index_);
      return S_OK;
    }, [&] { *copy = nullptr; });
  }

 private:
  std::vector<IExplorerCommand*> commands_;
  ULONG index_;
};

class VerbCommand final : public ComObject<IExplorerCommand> {
 public:
  explicit VerbCommand(ExplorerVerb verb) : verb_(verb) {}

  HRESULT STDMETHODCALLTYPE GetTitle(IShellItemArray* items, LPWSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    return guarded("GetTitle", E_FAIL, [&] {
      DWORD count = 0;
      // The count is used only for the trace line, so a missing selection or a failed count
      // becomes 0 and the title is still returned.
      if (!items || FAILED(items->GetCount(&count))) count = 0;
      shell_trace("GetTitle " + std::string(row(verb_).name) + " count=" + std::to_string(count));
      *name = task_text(row(verb_).title);
      return *name ? S_OK : E_OUTOFMEMORY;
    });
  }
  HRESULT STDMETHODCALLTYPE GetIcon(IShellItemArray*, LPWSTR* icon) override {
    if (icon) *icon = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetToolTip(IShellItemArray*, LPWSTR* tip) override {
    if (tip) *tip = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalName(GUID* name) override {
    if (!name) return E_POINTER;
    *name = GUID{};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetState(IShellItemArray* items, BOOL ok_to_be_slow, EXPCMDSTATE* state) override {
    if (!state) return E_POINTER;
    return guarded("GetState", E_FAIL, [&] {
      SelectionShape shape = selection_shape(items);
      auto path = selected_item_path(items);
      bool tracked = is_tracked(path, ok_to_be_slow != 0);
      // All three conditions must hold, otherwise the command is hidden rather than greyed out.
      // The root follows the same rule, so for two files or an untracked one the whole entry
      // disappears.
      EXPCMDSTATE answer = shape.kind == ItemKind::File && shape.count == 1 && tracked ? ECS_ENABLED : ECS_HIDDEN;
      shell_trace("GetState " + std::string(row(verb_).name) + " count=" + std::to_string(shape.count) +
                  " kind=" + std::string(kind_name(shape.kind)) + " path=" + trace_optional(path) +
                  " tracked=" + (tracked ? "true" : "false") + " -> " + std::to_string(answer));
      *state = answer;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE Invoke(IShellItemArray* items, IBindCtx*) override {
    return guarded("Invoke", E_FAIL, [&] {
      auto path = selected_item_path(items);
      // The verb words have no entry for the root, so they sit one below the enum: Share is 2 and
      // gives word 1, "share"; CopyLink is 5 and gives word 4, "copy". The root itself starts
      // nothing.
      if (path && verb_ != ExplorerVerb::Root) launch_verb(*path, static_cast<int>(verb_) - 1);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetFlags(EXPCMDFLAGS* flags) override {
    if (!flags) return E_POINTER;
    return guarded("GetFlags", E_FAIL, [&] {
      *flags = row(verb_).flags;
      shell_trace("GetFlags " + std::string(row(verb_).name) + " -> " + std::to_string(*flags));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE EnumSubCommands(IEnumExplorerCommand** commands) override {
    if (!commands) return E_POINTER;
    *commands = nullptr;
    if (verb_ != ExplorerVerb::Root) return E_NOTIMPL;
    return guarded("EnumSubCommands", E_FAIL, [&] {
      shell_trace("EnumSubCommands");
      std::vector<IExplorerCommand*> verbs;
      // Counting starts at 1 to leave out the root; a verb added to the enum also needs this upper
      // bound raised.
      for (int v = 1; v <= 5; ++v) verbs.push_back(new VerbCommand(static_cast<ExplorerVerb>(v)));
      *commands = new VerbEnumerator(verbs, 0);
      // The enumerator has taken its own references by now, so the ones from creation are given
      // up. Releasing before it was built would destroy the commands.
      for (auto* verb : verbs) verb->Release();
      return S_OK;
    }, [&] { *commands = nullptr; });
  }

 private:
  ExplorerVerb verb_;
};

}  // namespace

std::string_view verb_name(ExplorerVerb verb) { return row(verb).name; }
std::string_view verb_title(ExplorerVerb verb) { return row(verb).title; }
EXPCMDFLAGS verb_flags(ExplorerVerb verb) { return row(verb).flags; }

IUnknown* make_verb_command(ExplorerVerb verb) { return static_cast<IExplorerCommand*>(new VerbCommand(verb)); }

}  // namespace tavlin::shell
