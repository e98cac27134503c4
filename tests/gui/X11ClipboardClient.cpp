// x11_clipboard: a small X11 client (xcb) for the clipboard checks on a real X server
// (clipboard_quit.sh). It plays the other side of what Korvanta does with the clipboard:
//
//   x11_clipboard manage RECORD    a clipboard manager: owns CLIPBOARD_MANAGER; when a program
//                                  that owns the clipboard ends and asks it to save the
//                                  clipboard (SAVE_TARGETS), it converts every target the
//                                  clipboard offers, writes what it got to RECORD, answers,
//                                  and from then on owns the clipboard with that data.
//   x11_clipboard own TEXT         another program copying TEXT: owns the clipboard with it.
//   x11_clipboard read SEL TARGET  prints the selection SEL (CLIPBOARD or PRIMARY) converted
//                                  to TARGET; TARGETS prints the target names, one a line.
//                                  Exit status 3: no one owns SEL; 4: the owner refused.
//
// manage and own print "ready" once they own their selection, then serve until ended;
// manage prints "saved" once RECORD is written. RECORD has one line a target: its name, a
// tab, and the data with bytes below 0x20, backslash and DEL written as \xHH; then "saved".
// Every wait for the server is bounded (10 s), so a missing answer fails instead of hanging.

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = 10s;

[[noreturn]] void fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "x11_clipboard: %s\n", message.c_str());
    std::exit(status);
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Data of one target as it is put on a window's property.
struct Data {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 8;
    std::string bytes;
};

class Client {
public:
    Client()
    {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_))
            fail("cannot connect to the X server");
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        root_ = screens.data->root;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection_);
    }
    ~Client() { xcb_disconnect(connection_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t window() const { return window_; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const std::string& name)
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr));
        if (!reply)
            fail("cannot intern " + name);
        return reply->atom;
    }

    std::string atomName(xcb_atom_t atom)
    {
        Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
        if (!reply)
            return "?";
        return std::string(xcb_get_atom_name_name(reply.get()),
                           static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    }

    xcb_window_t owner(xcb_atom_t selection)
    {
        Reply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr));
        return reply ? reply->owner : XCB_NONE;
    }

    // The next event that `wanted` accepts; the others are kept for later, in order.
    template <class Wanted> Reply<xcb_generic_event_t> waitFor(Wanted wanted, const char* what)
    {
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (wanted(it->get())) {
                Reply<xcb_generic_event_t> found = std::move(*it);
                kept_.erase(it);
                return found;
            }
        }
        const auto deadline = Clock::now() + kWait;
        for (;;) {
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                if (wanted(event.get()))
                    return event;
                kept_.push_back(std::move(event));
            }
            if (xcb_connection_has_error(connection_))
                fail("the X connection broke");
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms)
                fail(std::string("no answer from the X server: ") + what);
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    // The next event of any kind, kept ones first; waits as long as it takes.
    Reply<xcb_generic_event_t> next()
    {
        if (!kept_.empty()) {
            Reply<xcb_generic_event_t> event = std::move(kept_.front());
            kept_.pop_front();
            return event;
        }
        Reply<xcb_generic_event_t> event{xcb_wait_for_event(connection_)};
        if (!event)
            fail("the X connection broke");
        return event;
    }

    // A time stamp of the server's, from a change of a property of our own window.
    xcb_timestamp_t serverTime()
    {
        const xcb_atom_t property = atom("KORVANTA_TIME");
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, property, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection_);
        auto event = waitFor(
            [this, property](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(e);
                return notify->window == window_ && notify->atom == property;
            },
            "time stamp");
        return reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
    }

    xcb_timestamp_t own(xcb_atom_t selection)
    {
        const xcb_timestamp_t time = serverTime();
        xcb_set_selection_owner(connection_, window_, selection, time);
        if (owner(selection) != window_)
            fail("cannot own " + atomName(selection));
        return time;
    }

    // Reads a property of our window and deletes it.
    Data takeProperty(xcb_atom_t property)
    {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24),
            nullptr));
        if (!reply)
            fail("cannot read a property");
        Data data;
        data.type = reply->type;
        data.format = reply->format;
        data.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        return data;
    }

    // Converts `selection` to `target` onto a property of our window. False: refused.
    bool convert(xcb_atom_t selection, xcb_atom_t target, xcb_timestamp_t time, Data& out)
    {
        const xcb_atom_t property = atom("KORVANTA_CONVERTED");
        xcb_convert_selection(connection_, window_, selection, target, property, time);
        xcb_flush(connection_);
        auto event = waitFor(
            [this](xcb_generic_event_t* e) {
                return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                       reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == window_;
            },
            "conversion");
        if (reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
            return false;
        out = takeProperty(property);
        if (out.type == atom("INCR"))
            fail("the owner sent " + atomName(target) + " in pieces (INCR), which this client does not take");
        return true;
    }

    static std::vector<xcb_atom_t> atoms(const Data& data)
    {
        std::vector<xcb_atom_t> list(data.bytes.size() / sizeof(xcb_atom_t));
        std::memcpy(list.data(), data.bytes.data(), list.size() * sizeof(xcb_atom_t));
        return list;
    }

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request.time;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&answer));
        xcb_flush(connection_);
    }

    // Answers a request for a selection we own with `offered` (by target), or refuses it.
    void serve(const xcb_selection_request_event_t& request, const std::map<xcb_atom_t, Data>& offered,
               xcb_timestamp_t since)
    {
        // Old clients name no property: the target is the property then.
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        const xcb_atom_t targets = atom("TARGETS");
        if (request.target == targets) {
            std::vector<xcb_atom_t> list{targets, atom("TIMESTAMP")};
            for (const auto& entry : offered)
                list.push_back(entry.first);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(list.size()), list.data());
        } else if (request.target == atom("TIMESTAMP")) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32,
                                1, &since);
        } else if (auto found = offered.find(request.target); found != offered.end()) {
            const Data& data = found->second;
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, data.type, data.format,
                                static_cast<std::uint32_t>(data.bytes.size() / (data.format / 8u)), data.bytes.data());
        } else {
            notify(request, XCB_NONE);
            return;
        }
        notify(request, property);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t window_ = XCB_NONE;
    std::deque<Reply<xcb_generic_event_t>> kept_;
};

void ready(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

std::string escaped(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == '\\' || byte == 0x7f) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Serves the selections this client owns, and hands each other request to `other`.
template <class Other>
[[noreturn]] void serveForever(Client& client, std::map<xcb_atom_t, std::map<xcb_atom_t, Data>>& owned,
                               std::map<xcb_atom_t, xcb_timestamp_t>& since, Other other)
{
    for (;;) {
        auto event = client.next();
        const int type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event.get());
            if (!other(request)) {
                const auto found = owned.find(request.selection);
                if (found == owned.end())
                    client.notify(request, XCB_NONE);
                else
                    client.serve(request, found->second, since[request.selection]);
            }
        } else if (type == XCB_SELECTION_CLEAR) {
            owned.erase(reinterpret_cast<xcb_selection_clear_event_t*>(event.get())->selection);
        }
    }
}

std::map<xcb_atom_t, Data> textTargets(Client& client, const std::string& text)
{
    const xcb_atom_t utf8 = client.atom("UTF8_STRING");
    return {{utf8, {utf8, 8, text}},
            {client.atom("text/plain;charset=utf-8"), {utf8, 8, text}},
            {client.atom("TEXT"), {utf8, 8, text}}};
}

[[noreturn]] void own(const std::string& text)
{
    Client client;
    const xcb_atom_t clipboard = client.atom("CLIPBOARD");
    std::map<xcb_atom_t, std::map<xcb_atom_t, Data>> owned{{clipboard, textTargets(client, text)}};
    std::map<xcb_atom_t, xcb_timestamp_t> since{{clipboard, client.own(clipboard)}};
    ready("ready");
    serveForever(client, owned, since, [](const xcb_selection_request_event_t&) { return false; });
}

[[noreturn]] void manage(const std::string& recordPath)
{
    Client client;
    const xcb_atom_t manager = client.atom("CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard = client.atom("CLIPBOARD");
    const xcb_atom_t saveTargets = client.atom("SAVE_TARGETS");
    std::map<xcb_atom_t, std::map<xcb_atom_t, Data>> owned{{manager, {}}};
    std::map<xcb_atom_t, xcb_timestamp_t> since{{manager, client.own(manager)}};

    // A manager selection's new owner tells the root window (ICCCM 2.8).
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = client.root();
    announce.type = client.atom("MANAGER");
    announce.data.data32[0] = since[manager];
    announce.data.data32[1] = manager;
    announce.data.data32[2] = client.window();
    xcb_send_event(client.connection(), 0, client.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&announce));
    xcb_flush(client.connection());
    ready("ready");

    // Not kept: the conversions' own bookkeeping, and what only makes sense while the
    // clipboard's first owner is there.
    std::vector<xcb_atom_t> skipped;
    for (const char* name : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION",
                             "INSERT_PROPERTY", "_QT_SELECTION"})
        skipped.push_back(client.atom(name));

    serveForever(client, owned, since, [&](const xcb_selection_request_event_t& request) {
        if (request.selection != manager || request.target != saveTargets)
            return false;
        Data targetList;
        if (!client.convert(clipboard, client.atom("TARGETS"), request.time, targetList)) {
            client.notify(request, XCB_NONE);
            return true;
        }
        std::map<xcb_atom_t, Data> saved;
        std::ofstream record(recordPath + ".part", std::ios::binary);
        for (const xcb_atom_t target : Client::atoms(targetList)) {
            if (std::find(skipped.begin(), skipped.end(), target) != skipped.end())
                continue;
            Data data;
            if (!client.convert(clipboard, target, request.time, data)) {
                record << client.atomName(target) << "\t(refused)\n";
                continue;
            }
            record << client.atomName(target) << '\t' << escaped(data.bytes) << '\n';
            saved[target] = data;
        }
        record << "saved\n";
        record.close();
        std::rename((recordPath + ".part").c_str(), recordPath.c_str());
        // Success is told by naming the request's property, failure by none.
        client.notify(request, request.property == XCB_NONE ? saveTargets : request.property);
        owned[clipboard] = saved;
        since[clipboard] = client.own(clipboard);
        ready("saved");
        return true;
    });
}

int readSelection(const std::string& selectionName, const std::string& targetName)
{
    Client client;
    const xcb_atom_t selection = client.atom(selectionName);
    if (client.owner(selection) == XCB_NONE) {
        std::fprintf(stderr, "x11_clipboard: no one owns %s\n", selectionName.c_str());
        return 3;
    }
    Data data;
    if (!client.convert(selection, client.atom(targetName), client.serverTime(), data)) {
        std::fprintf(stderr, "x11_clipboard: the owner of %s refused %s\n", selectionName.c_str(), targetName.c_str());
        return 4;
    }
    if (targetName == "TARGETS") {
        for (const xcb_atom_t target : Client::atoms(data))
            std::printf("%s\n", client.atomName(target).c_str());
    } else {
        std::fwrite(data.bytes.data(), 1, data.bytes.size(), stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "manage" && argc == 3)
        manage(argv[2]);
    if (command == "own" && argc == 3)
        own(argv[2]);
    if (command == "read" && argc == 4)
        return readSelection(argv[2], argv[3]);
    fail("usage: x11_clipboard manage RECORD | own TEXT | read CLIPBOARD|PRIMARY TARGET", 2);
}
