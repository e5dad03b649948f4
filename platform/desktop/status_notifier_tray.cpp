/*
 * Puts the program's icon and menu on the session bus and answers the desktop's calls about them.
 * Setters store the new value in a locked state and then post a change signal; the desktop answers
 * a signal by reading the value back through the property and method callbacks. start() exports
 * the two objects, then takes the bus name, and follows the watcher once that name is held. GLib's
 * C callbacks reach the tray through a raw pointer, which is why the destructor withdraws them on
 * the bus thread before the members go. Handlers for clicks and choices are copied out of the
 * state and called without the lock, so they may call the setters.
 */
#include "platform/desktop/status_notifier_tray.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

#include "base/guarded.h"

namespace tavlin::platform {

namespace {

// These must stay strings with static storage: emit() captures the bare pointers in a task that
// runs after the caller has returned.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls and property reads against this text before it calls back, so
// item_call() can unpack its arguments by fixed format. A property added here also needs a branch
// in item_property() that returns the declared type.
constexpr const char* kItemXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/><property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/><property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/><property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/><property name='Menu' type='o' access='read'/>"
    "<method name='Activate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>"
    "<signal name='NewIcon'/><signal name='NewToolTip'/><signal name='NewTitle'/>"
    "<signal name='NewStatus'><arg type='s'/></signal>"
    "</interface></node>";

// The menu's counterpart: the argument types here must agree with the format strings in
// menu_call(), for the input and for the reply. Each method named here has its own branch there.
constexpr const char* kMenuXml =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/><property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/><property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='u' direction='out'/><arg type='(ia{sv}av)' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a(ia{sv})' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Event'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='in'/><arg type='u' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' direction='in'/><arg type='ai' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' direction='in'/><arg type='b' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' direction='in'/><arg type='ai' direction='out'/>"
    "<arg type='ai' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})'/><arg type='a(ias)'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>"
    "</interface></node>";

constexpr guint32 kMenuRevision = 1;

// One row of the exported menu: its dbusmenu id is its place in the list plus one (0 is the root).
struct MenuRow {
  // The fields are filled by position in menu_rows(), so their order matters.
  bool separator = false;
  std::string id;  // the entry's id; empty for a separator
  std::string label;
  bool enabled = true;
  bool visible = true;
};

// Flattens the entries into rows, with a separator as a row of its own that takes up an id.
// Entries A, B and C, with a separator before C, become rows A=1, B=2, separator=3, C=4. The
// separator takes its visibility from the entry it precedes, so hiding C hides the line above it
// too.
std::vector<MenuRow> menu_rows(const std::vector<TrayMenuEntry>& entries) {
  std::vector<MenuRow> rows;
  for (const auto& entry : entries) {
    if (entry.separator_before) rows.push_back({true, {}, {}, true, entry.visible});
    rows.push_back({false, entry.id, dbusmenu_label(entry.label), entry.enabled, entry.visible});
  }
  return rows;
}

// Returns a floating reference, which the container or call it is passed to takes over. A caller
// that keeps the value for itself must sink it, as GetProperty does.
GVariant* row_properties(const MenuRow& row) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string(row.separator ? "separator" : "standard"));
  // A separator has no text and cannot be chosen, so it carries just its type and visibility.
  if (!row.separator) {
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(row.label.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(row.enabled));
  }
  g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(row.visible));
  return g_variant_builder_end(&props);
}

// The root stands for no entry; this property tells the host that it has children to show.
GVariant* root_properties() {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&props);
}

GVariant* empty_children() { return g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0); }

// The layout below `parent` (0: the whole menu); none for an id the menu does not have.
GVariant* layout_of(const std::vector<MenuRow>& rows, gint32 parent, gint32 depth) {
  // Ids are one-based and the vector is zero-based, so id 4 reads rows[3]. The menu has one level,
  // so a row's children are an empty array whatever the depth.
  if (parent > 0 && static_cast<std::size_t>(parent) <= rows.size())
    return g_variant_new("(i@a{sv}@av)", parent, row_properties(rows[parent - 1]), empty_children());
  // Negative ids and ids past the last row end up here.
  if (parent != 0) return nullptr;
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Depth 0 asks for the root alone. Other values, including -1 for no limit, give all the rows,
  // because there is nothing deeper to cut off.
  if (depth != 0) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      g_variant_builder_add(&children, "v",
                            g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1), row_properties(rows[i]),
                                          empty_children()));
  }
  return g_variant_new("(i@a{sv}@av)", 0, root_properties(), g_variant_builder_end(&children));
}

// Gives a list with one picture, or an empty list when the width is zero or the byte count does
// not match the dimensions. A 1 by 2 image needs exactly 8 bytes. The default image, 0 by 0,
// therefore yields an empty list.
GVariant* pixmaps(const TrayImage& image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // The first factor is widened to size_t so that the product is not computed in 32 bits where
  // size_t is larger.
  if (image.width > 0 && image.rgba.size() == std::size_t{image.width} * image.height * 4) {
    const auto bytes = argb_network_order(image);
    // The array constructor copies the bytes, so the local vector may go at the end of the block.
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
                          data);
  }
  return g_variant_builder_end(&list);
}

// Writes by length, because a string_view need not end in a zero byte.
void write_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

class StatusNotifierTray : public TrayIcon {
 public:
  StatusNotifierTray(std::shared_ptr<DesktopBus> bus, StatusNotifierOptions options)
      : bus_(std::move(bus)), options_(std::move(options)) {
    // Filling in the default here lets watcher_absent() call warn without testing it.
    if (!options_.warn) options_.warn = write_stderr;
    // The process id keeps the names of two running programs apart. The same string is owned in
    // start() and sent to the watcher in watcher_appeared(), so both must use this field.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  }
  ~StatusNotifierTray() override;

  std::expected<void, std::string> start();

  void set_image(const TrayImage& image) override {
    // The lock is a temporary that ends with this statement. The value has to be stored before the
    // signal goes out, since a host reads the property back as soon as it hears of the change.
    state_.lock()->image = image;
    emit(kItemPath, kItemInterface, "NewIcon", nullptr);
  }
  void set_tooltip(const std::string& text) override {
    state_.lock()->tooltip = text;
    emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
  }
  void set_menu(const std::vector<TrayMenuEntry>& entries) override {
    // The right side is evaluated first, so the rows are built before the lock is taken.
    state_.lock()->rows = menu_rows(entries);
    emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", kMenuRevision, 0));
  }
  // Replaces the earlier handler. A call already under way on the bus thread keeps the copy it
  // took.
  void on_click(TrayClickHandler handler) override { state_.lock()->click = std::move(handler); }
  void on_choice(TrayChoiceHandler handler) override { state_.lock()->choice = std::move(handler); }

  GVariant* item_property(const char* name);
  GVariant* menu_property(const char* name);
  void item_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void menu_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void watcher_appeared();
  void watcher_absent();

 private:
  // Written by the setters on the caller's thread and read on the bus thread, so it is reached
  // through the guard alone.
  struct State {
    TrayImage image;
    std::string tooltip = "Tavlin";
    std::vector<MenuRow> rows;
    TrayClickHandler click;
    TrayChoiceHandler choice;
  };

  // Sends a signal from the bus thread; parameters may be null for a signal without arguments. The
  // task captures the connection and not the tray, so it does not touch the tray's members when it
  // runs.
  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
    // The value arrives floating. Sinking it gives the task a reference of its own, which it drops
    // after the signal is emitted.
    if (parameters) g_variant_ref_sink(parameters);
    bus_->post([connection = bus_->connection(), path, interface, signal, parameters] {
      g_dbus_connection_emit_signal(connection, nullptr, path, interface, signal, parameters, nullptr);
      if (parameters) g_variant_unref(parameters);
    });
  }
  void chosen(gint32 row);

  std::shared_ptr<DesktopBus> bus_;
  StatusNotifierOptions options_;
  std::string bus_name_;
  Guarded<State> state_{"status notifier tray"};
  // The four ids are zero until their step in start() has succeeded, and the destructor uses that
  // to undo just what was done.
  guint item_registration_ = 0;
  guint menu_registration_ = 0;
  guint owner_ = 0;
  guint watch_ = 0;
  // Limits the no-tray line to one for the life of the tray.
  bool warned_ = false;     // bus thread only
  // Set when a watcher appears, before it has answered, and not cleared when it leaves.
  bool registered_ = false;  // bus thread only
};

// Runs on the bus thread for each read of a property. Fixed values are answered before the lock is
// taken; the picture and the tooltip are copied into the variant while it is held.
GVariant* StatusNotifierTray::item_property(const char* name) {
  const std::string_view property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(options_.id.c_str());
  if (property == "Title") return g_variant_new_string("Tavlin");
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string("");
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  auto state = state_.lock();
  if (property == "IconPixmap") return pixmaps(state->image);
  if (property == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         state->tooltip.c_str(), "");
  }
  return nullptr;
}

GVariant* StatusNotifierTray::menu_property(const char* name) {
  const std::string_view property = name;
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

// Answers each method of the item, but acts on Activate alone; the others get an empty reply so
// that the host does not wait or see an error. The click handler runs before the reply, so a slow
// handler keeps the host waiting.
void StatusNotifierTray::item_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  if (std::string_view(method) == "Activate") {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Many hosts send (0, 0) when they do not know where the icon is.
    std::optional<TrayClickRect> rect;
    // A host gives a point and no size, hence the zero width and height. (900, 1060) becomes a
    // rect at that point, (0, 5) is still taken as a position, and (0, 0) leaves the rect empty.
    if (x != 0 || y != 0) rect = TrayClickRect{x, y, 0, 0};
    // Copies the handler and releases the lock at the end of the statement. Calling it under the
    // lock would block a handler that sets the tooltip or the menu.
    auto handler = state_.lock()->click;
    if (handler) handler(rect);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Turns a row number from the bus into the entry's id and passes that to the choice handler.
// Numbers outside 1 to the row count are ignored, which covers the root, and so are separators,
// whose id is empty.
void StatusNotifierTray::chosen(gint32 row) {
  std::string id;
  TrayChoiceHandler handler;
  {
    // The block ends the lock before the handler is called; the id and the handler are copies and
    // stay valid after it.
    auto state = state_.lock();
    if (row < 1 || static_cast<std::size_t>(row) > state->rows.size()) return;
    id = state->rows[row - 1].id;
    handler = state->choice;
  }
  if (!id.empty() && handler) handler(id);
}

// Each branch must answer the invocation exactly once. Answering gives the invocation up, and the
// parameters belong to it, so whatever is needed from them has to be read before the reply.
void StatusNotifierTray::menu_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::string_view name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = -1;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
    // The lock lasts until the layout is built, so a set_menu() on another thread cannot change
    // the rows halfway through.
    GVariant* layout = layout_of(state_.lock()->rows, parent, depth);
    if (!layout) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such menu item");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", kMenuRevision, layout));
  } else if (name == "GetGroupProperties") {
    GVariant* ids = g_variant_get_child_value(parameters, 0);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    {
      auto state = state_.lock();
      gsize count = 0;
      // This points into ids, which is why ids is released after the loop and not before.
      const gint32* wanted = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
      for (gsize i = 0; i < count; ++i) {
        // Ids that match neither the root nor a row are left out of the answer, and the rest are
        // still served. With 4 rows, a request for 0, 4 and 9 returns two items.
        if (wanted[i] == 0) g_variant_builder_add(&out, "(i@a{sv})", 0, root_properties());
        else if (wanted[i] > 0 && static_cast<std::size_t>(wanted[i]) <= state->rows.size())
          g_variant_builder_add(&out, "(i@a{sv})", wanted[i], row_properties(state->rows[wanted[i] - 1]));
      }
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* key = nullptr;
    // The key is borrowed from the parameters and must not be freed.
    g_variant_get(parameters, "(i&s)", &id, &key);
    GVariant* props = nullptr;
    {
      auto state = state_.lock();
      if (id == 0) props = root_properties();
      else if (id > 0 && static_cast<std::size_t>(id) <= state->rows.size()) props = row_properties(state->rows[id - 1]);
    }
    // The lookup takes the value out of its variant wrapper and returns a reference of its own, so
    // the dictionary can be released on the next line. An unknown id and an unknown key both leave
    // it null and share one error.
    GVariant* value = props ? g_variant_lookup_value(props, key, nullptr) : nullptr;
    // The dictionary was never handed to a container and is still floating; sinking it first makes
    // the release a normal one.
    if (props) g_variant_unref(g_variant_ref_sink(props));
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // Compared before the reply, because the event name lies inside the parameters.
    const bool clicked = std::string_view(event) == "clicked";
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Comes after the reply, so the host is not held up while the choice handler runs.
    if (clicked) chosen(id);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    gint32 id = 0;
    const gchar* event = nullptr;
    // The ids are collected first and acted on after the reply, in the order they came.
    std::vector<gint32> clicked;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr))
      if (std::string_view(event) == "clicked") clicked.push_back(id);
    g_variant_iter_free(events);
    // The reply lists ids that were not found; it is empty here, also when chosen() later ignores
    // a number.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_new_fixed_array(
                                                                                 G_VARIANT_TYPE_INT32, nullptr, 0,
                                                                                 sizeof(gint32))));
    for (gint32 row : clicked) chosen(row);
  } else if (name == "AboutToShow") {
    // False tells the host that it need not fetch the layout again: the rows are kept ready in the
    // state and not built when the menu opens.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    GVariant* none = g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, sizeof(gint32));
    GVariant* errors = g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, sizeof(gint32));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", none, errors));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// Finishing the call gives either a reply or an error, and each is released here. The tray is not
// passed in, so an answer that arrives after it is gone does no harm.
void registered_reply(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);  // a watcher that refuses is one more desktop without a tray
}

// Called each time the watcher's name gets an owner, so a restarted panel is told about the item
// again. The call does not wait for an answer and does not start a watcher that is not running.
void StatusNotifierTray::watcher_appeared() {
  registered_ = true;
  g_dbus_connection_call(bus_->connection(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, registered_reply, nullptr);
}

// GLib also calls this when the watch begins and the name has no owner, which is how a desktop
// without a tray is noticed. Once a watcher has been seen, its leaving is taken for a restart and
// stays silent.
void StatusNotifierTray::watcher_absent() {
  if (registered_ || warned_) return;
  warned_ = true;
  options_.warn(kNoTrayLine);
}

// Makes a plain C callback out of a member function; the member is a template argument because the
// callback has no room for it beside the self pointer.
template <auto Member>
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                       gpointer self) {
  return (static_cast<StatusNotifierTray*>(self)->*Member)(name);
}

template <auto Member>
void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  (static_cast<StatusNotifierTray*>(self)->*Member)(method, parameters, invocation);
}

// The setter slot is null because the properties in the XML are all read-only.
const GDBusInterfaceVTable kItemVtable = {method_call<&StatusNotifierTray::item_call>,
                                          get_property<&StatusNotifierTray::item_property>, nullptr, {nullptr}};
const GDBusInterfaceVTable kMenuVtable = {method_call<&StatusNotifierTray::menu_call>,
                                          get_property<&StatusNotifierTray::menu_property>, nullptr, {nullptr}};

// Returns the registration id, or 0 with the reason in failure. The connection keeps its own
// reference to the interface description, so the parsed node can be released at once. Each XML
// text holds one interface, hence index 0.
guint register_object(GDBusConnection* connection, const char* path, const char* xml,
                      const GDBusInterfaceVTable* vtable, gpointer self, std::string& failure) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
  guint id = node ? g_dbus_connection_register_object(connection, path, node->interfaces[0], vtable, self, nullptr,
                                                      &error)
                  : 0;
  if (node) g_dbus_node_info_unref(node);
  if (error) {
    failure = error->message;
    g_error_free(error);
  }
  return id;
}

// Exports the objects before asking for the name, so that a host which finds the name also finds
// the objects. It runs on the bus thread because GLib delivers callbacks to the main context of
// the thread that registered them.
std::expected<void, std::string> StatusNotifierTray::start() {
  std::string failure;
  bus_->run([&] {
    GDBusConnection* connection = bus_->connection();
    item_registration_ = register_object(connection, kItemPath, kItemXml, &kItemVtable, this, failure);
    // The menu is tried after the item has succeeded, so a non-zero menu id means that both are in
    // place. The checks below rely on that.
    if (item_registration_) menu_registration_ = register_object(connection, kMenuPath, kMenuXml, &kMenuVtable, this, failure);
    if (!menu_registration_) return;
    // The watcher is followed once the item's name is ours, so that it finds the item by that name.
    owner_ = g_bus_own_name_on_connection(
        connection, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection* bus, const gchar*, gpointer self) {
          auto* tray = static_cast<StatusNotifierTray*>(self);
          // Keeps to one watch if the name is acquired again; a second id would overwrite the
          // first and leave it without an owner to cancel it.
          if (tray->watch_) return;
          tray->watch_ = g_bus_watch_name_on_connection(
              bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
              [](GDBusConnection*, const gchar*, const gchar*, gpointer me) {
                static_cast<StatusNotifierTray*>(me)->watcher_appeared();
              },
              [](GDBusConnection*, const gchar*, gpointer me) { static_cast<StatusNotifierTray*>(me)->watcher_absent(); },
              self, nullptr);
        },
        nullptr, this, nullptr);
  });
  if (!menu_registration_) return std::unexpected("the tray icon could not be exported: " + failure);
  return {};
}

// Undoes start() in reverse, on the thread the callbacks run on, so none of them can be in the
// middle of using the tray. It also cleans up after a start() that stopped partway.
StatusNotifierTray::~StatusNotifierTray() {
  bus_->run([&] {
    if (watch_) g_bus_unwatch_name(watch_);
    if (owner_) g_bus_unown_name(owner_);
    if (menu_registration_) g_dbus_connection_unregister_object(bus_->connection(), menu_registration_);
    if (item_registration_) g_dbus_connection_unregister_object(bus_->connection(), item_registration_);
  });
}

}  // namespace

// Moves alpha to the front of each pixel: 10, 20, 30, 40 becomes 40, 10, 20, 30. The bytes are
// placed one by one, so the result does not depend on the machine's byte order. Bytes left over
// after the last whole pixel come out as zero.
std::vector<std::uint8_t> argb_network_order(const TrayImage& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 3];
    out[i + 1] = image.rgba[i];
    out[i + 2] = image.rgba[i + 1];
    out[i + 3] = image.rgba[i + 2];
  }
  return out;
}

// Works byte by byte, which suits UTF-8 since no part of a longer character equals an underscore.
// "a_b__c" becomes "a__b____c".
std::string dbusmenu_label(std::string_view label) {
  std::string out;
  for (char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

std::expected<std::shared_ptr<TrayIcon>, std::string> make_status_notifier_tray(StatusNotifierOptions options) {
  auto bus = DesktopBus::shared();
  if (!bus) return std::unexpected(bus.error());
  auto tray = std::make_shared<StatusNotifierTray>(*bus, std::move(options));
  // On failure the tray is dropped here, and its destructor withdraws an item that was already
  // exported.
  if (auto started = tray->start(); !started) return std::unexpected(started.error());
  return tray;
}

}  // namespace tavlin::platform
