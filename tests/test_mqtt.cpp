// The event-loop MQTT client against a real Mosquitto broker started here: order
// and counts of QoS 1 messages, retained state and the last will, a broker that
// restarts or refuses, TLS, and many clients in the sensors' descriptor loop with one
// descriptor each.
#include "mqtt/client.h"
#include "runtime/ioloop.h"
#include "tests/mosquitto_viewer.h"
#include "tests/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testbroker::Broker;
using testbroker::Find;
using testbroker::Retained;
using testbroker::Subscriber;

// Runs a helper program to its end, its output discarded; its exit code.
int RunQuietly(const char *program, const QStringList &arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(Find(program), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                                          : -1;
}

int OpenDescriptors() {
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// The payloads that arrived on topic, in order.
QStringList Payloads(Subscriber &viewer, const QString &topic) {
    QStringList payloads;
    for (const QString &line : viewer.Lines())
        if (line.section(' ', 0, 0) == topic) payloads << line.section(' ', 1);
    return payloads;
}

QStringList Numbers(int from, int to) {
    QStringList numbers;
    for (int i = from; i < to; ++i)
        numbers << QString::number(i);
    return numbers;
}

class MqttClient : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(Find("mosquitto").isEmpty()) << "the Debian package mosquitto is needed";
        ASSERT_FALSE(Find("mosquitto_sub").isEmpty()) << "the Debian package mosquitto-clients is needed";
    }
    // A client of broker with the last will "lost" on t/status, its events noted.
    std::unique_ptr<mqtt::Client> MakeClient(const Broker &on, const std::string &id, int queueLimit = 1000) {
        mqtt::Options options;
        options.broker = {"127.0.0.1", on.Port(), false};
        options.clientId = id;
        options.will = {"t/status", "lost", 1, true};
        options.queueLimit = queueLimit;
        return Started(options);
    }
    std::unique_ptr<mqtt::Client> Started(const mqtt::Options &options) {
        auto client = std::make_unique<mqtt::Client>(options);
        client->onDisconnected = [this](const std::string &reason) { reasons.push_back(reason); };
        std::string problem;
        EXPECT_TRUE(client->start(problem)) << problem;
        return client;
    }
    static void Publish(mqtt::Client &client, int from, int to) {
        for (int i = from; i < to; ++i)
            client.publish({"t/data", std::to_string(i)});
    }
    // Publishes one message at a time, each once the one before is confirmed.
    static bool PublishConfirmed(mqtt::Client &client, int from, int to) {
        for (int i = from; i < to; ++i) {
            client.publish({"t/data", std::to_string(i)});
            if (!WaitFor([&] { return client.counts().waiting == 0; })) return false;
        }
        return true;
    }

    QTemporaryDir dir;
    std::vector<std::string> reasons;
};

TEST(MqttBrokerAddress, BothSchemesWithTheirPortsAndClearProblems) {
    struct Case {
        const char *url;
        const char *host; // nullptr: refused with a problem containing text
        int port;
        bool tls;
        const char *text;
    };
    const Case cases[] = {
        {"mqtt://broker.local", "broker.local", 1883, false, nullptr},
        {"mqtts://broker.local", "broker.local", 8883, true, nullptr},
        {"mqtt://10.0.0.5:1884/", "10.0.0.5", 1884, false, nullptr},
        {"mqtts://[::1]:8884", "::1", 8884, true, nullptr},
        {"broker.local:1883", nullptr, 0, false, "is not a broker address; write mqtt://HOST:PORT"},
        {"mqtt://", nullptr, 0, false, "is not a broker address"},
        {"tcp://host:1883", nullptr, 0, false, "is not a broker address"},
        {"mqtt://host:0", nullptr, 0, false, "has no port 1..65535 after the host"},
        {"mqtt://host:", nullptr, 0, false, "has no port 1..65535 after the host"},
        {"mqtt://host:1883x", nullptr, 0, false, "has no port 1..65535 after the host"},
        {"mqtt://host:99999999999", nullptr, 0, false, "has no port 1..65535 after the host"},
        {"mqtt://:1883", nullptr, 0, false, "names no host"},
        {"mqtt://user@host", nullptr, 0, false,
         "a user name or password does not go into the broker address"},
        {"mqtt://u:secret@host:1883", nullptr, 0, false, "--password-file"},
        {"mqtt://host:1883/path", nullptr, 0, false, "has a path"},
        {"mqtt://::1", nullptr, 0, false, "IPv6 address goes in brackets"},
        {"mqtt://[::1", nullptr, 0, false, "IPv6 address goes in brackets"},
    };
    for (const Case &c : cases) {
        mqtt::Broker broker;
        std::string problem;
        const bool parsed = mqtt::ParseBroker(c.url, broker, problem);
        EXPECT_EQ(parsed, c.host != nullptr) << c.url << ": " << problem;
        if (c.host) {
            EXPECT_EQ(broker.host, c.host) << c.url;
            EXPECT_EQ(broker.port, c.port) << c.url;
            EXPECT_EQ(broker.tls, c.tls) << c.url;
        } else {
            EXPECT_NE(problem.find(c.text), std::string::npos) << c.url << ": " << problem;
        }
    }
}

TEST_F(MqttClient, MessagesArriveInOrderBesideTheRetainedStatusAndAnAbruptEndSendsTheWill) {
    Broker broker(dir.path());
    ASSERT_TRUE(broker.Start());
    Subscriber viewer(broker, "t/#");
    auto client = MakeClient(broker, "order");
    client->onConnected = [&] { client->publish({"t/status", "online", 1, true}); };
    Publish(*client, 0, 200); // before the connection: they wait, in order
    ASSERT_TRUE(WaitFor([&] { return client->counts().confirmed == 200; }));
    const mqtt::Counts counts = client->counts();
    EXPECT_EQ(counts.handedOver, 200);
    EXPECT_EQ(counts.waiting, 0);
    EXPECT_EQ(counts.dropped, 0);
    EXPECT_EQ(counts.connections, 1);
    EXPECT_TRUE(WaitFor([&] { return Payloads(viewer, "t/data").size() == 200; }));
    EXPECT_EQ(Payloads(viewer, "t/data"), Numbers(0, 200));
    EXPECT_EQ(Retained(broker, "t/status"), "online");

    client.reset(); // the connection ends without a goodbye, as in a crash
    EXPECT_TRUE(WaitFor([&] { return Payloads(viewer, "t/status").contains("lost"); }));
    EXPECT_EQ(Retained(broker, "t/status"), "lost");
}

TEST_F(MqttClient, AStopConfirmsTheFarewellThenDisconnectsWithoutTheWill) {
    Broker broker(dir.path());
    ASSERT_TRUE(broker.Start());
    auto client = MakeClient(broker, "farewell");
    ASSERT_TRUE(WaitFor([&] { return client->connected(); }));
    bool stopped = false;
    client->onStopped = [&] { stopped = true; };
    Publish(*client, 0, 50);
    client->stop({"t/status", "offline", 1, true}, 5s);
    EXPECT_FALSE(stopped) << "the caller's event loop carries the stop out";
    ASSERT_TRUE(WaitFor([&] { return stopped; }));
    EXPECT_TRUE(client->drained());
    EXPECT_TRUE(client->stopped());
    EXPECT_EQ(client->counts().confirmed, 50);
    EXPECT_FALSE(client->publish({"t/data", "late"}));
    EXPECT_EQ(Retained(broker, "t/status"), "offline") << "a goodbye, so no last will";
    EXPECT_TRUE(reasons.empty());
}

TEST_F(MqttClient, ABrokerRestartDeliversTheQueueOnceAndInOrderAndCountsTheDrops) {
    Broker broker(dir.path());
    ASSERT_TRUE(broker.Start());
    Subscriber viewer(broker, "t/#");
    auto client = MakeClient(broker, "restart", 10);
    ASSERT_TRUE(WaitFor([&] { return client->connected(); }));
    ASSERT_TRUE(PublishConfirmed(*client, 0, 20));

    broker.Stop();
    ASSERT_TRUE(WaitFor([&] { return !client->connected(); }));
    Publish(*client, 20, 50); // ten wait, twenty are dropped
    for (const char *health : {"h1", "h2", "h3"})
        EXPECT_TRUE(client->publish({"t/health", health, 1, true})) << "retained state is never dropped";
    EXPECT_FALSE(client->publish({"t/data", "at most once", 0, false})) << "QoS 0 without a connection";
    EXPECT_EQ(client->counts().dropped, 21);
    EXPECT_EQ(client->counts().waiting, 10);
    EXPECT_FALSE(client->drained());
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(WaitFor([&] { return client->connected(); }, 10.0)) << client->problem();
    ASSERT_TRUE(WaitFor([&] { return client->drained(); }));
    ASSERT_TRUE(PublishConfirmed(*client, 50, 70));
    EXPECT_TRUE(client->publish({"t/qos0", "at most once", 0, false}));
    ASSERT_TRUE(WaitFor([&] { return client->drained(); }));

    const mqtt::Counts counts = client->counts();
    EXPECT_EQ(counts.handedOver, 51);
    EXPECT_EQ(counts.confirmed, 51) << "QoS 0 counts as confirmed once written";
    EXPECT_EQ(counts.dropped, 21);
    EXPECT_EQ(counts.connections, 2);
    ASSERT_TRUE(WaitFor([&] { return Payloads(viewer, "t/data").size() >= 50; }, 10.0));
    EXPECT_EQ(Payloads(viewer, "t/data"), Numbers(0, 30) + Numbers(50, 70));
    // The viewer may get h3 twice: from its session, and as the retained message when it subscribes again.
    const QStringList health = Payloads(viewer, "t/health");
    EXPECT_TRUE(health.contains("h3") && !health.contains("h1") && !health.contains("h2"))
        << "only the latest state waited: " << health.join(' ').toStdString();
    ASSERT_FALSE(reasons.empty()); // then "not reached" too, when a retry came before the broker was back
    EXPECT_NE(reasons[0].find("lost the broker 127.0.0.1:"), std::string::npos) << reasons[0];
}

TEST_F(MqttClient, ABrokerThatRefusesTheClientSaysWhy) {
    const QString passwords = dir.filePath("passwords");
    ASSERT_EQ(RunQuietly("mosquitto_passwd", {"-c", "-b", passwords, "sensor", "secret"}), 0);
    Broker broker(dir.path(), "allow_anonymous false\npassword_file " + passwords.toStdString() + "\n");
    ASSERT_TRUE(broker.Start());
    mqtt::Options options;
    options.broker = {"127.0.0.1", broker.Port(), false};
    options.clientId = "anonymous";
    auto anonymous = Started(options);
    options.clientId = "guesser";
    options.username = "sensor";
    options.password = "guess";
    auto guesser = Started(options);
    options.clientId = "sensor";
    options.password = "secret";
    auto sensor = Started(options);

    ASSERT_TRUE(WaitFor([&] { return reasons.size() == 2 && sensor->connected(); })) << reasons.size();
    for (const std::string &reason : reasons)
        EXPECT_EQ(reason.rfind(
                      "the broker 127.0.0.1:" + std::to_string(broker.Port()) + " refuses the client: ", 0),
                  0u)
            << reason;
    EXPECT_NE(anonymous->problem().find("not authorised"), std::string::npos) << anonymous->problem();
    EXPECT_FALSE(guesser->problem().empty());
    EXPECT_FALSE(anonymous->connected());
    EXPECT_FALSE(guesser->connected());
}

TEST_F(MqttClient, ABrokerAwayAtTheStopEndsItAtTheDeadlineReportedOnce) {
    mqtt::Options options;
    options.broker = {"127.0.0.1", testbroker::FreePort(), false}; // nobody listens
    auto client = Started(options);
    bool stopped = false;
    client->onStopped = [&] { stopped = true; };
    client->publish({"t/data", "0"});
    client->stop({"t/status", "offline", 1, true}, 1500ms); // a retry or two meanwhile
    ASSERT_TRUE(WaitFor([&] { return stopped; }));
    EXPECT_FALSE(client->drained());
    EXPECT_EQ(client->counts().waiting, 1);
    ASSERT_EQ(reasons.size(), 1u) << "the same reason is reported once";
    EXPECT_NE(reasons[0].find("is not reached: connection refused"), std::string::npos) << reasons[0];
}

TEST_F(MqttClient, ATlsBrokerIsCheckedAgainstTheGivenAuthority) {
    const QString cert = dir.filePath("broker.crt"), key = dir.filePath("broker.key");
    ASSERT_EQ(
        RunQuietly("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert}),
        0);
    Broker broker(dir.path(), "allow_anonymous true\ncertfile " + cert.toStdString() + "\nkeyfile " +
                                  key.toStdString() + "\n");
    ASSERT_TRUE(broker.Start());
    mqtt::Options options;
    options.broker = {"127.0.0.1", broker.Port(), true};
    options.clientId = "stranger"; // checks against the system's authorities, which do not know the broker
    auto stranger = Started(options);
    options.clientId = "trusting";
    options.caFile = cert.toStdString();
    auto trusting = Started(options);
    trusting->publish({"t/data", "over TLS"});
    ASSERT_TRUE(WaitFor([&] { return trusting->counts().confirmed == 1 && !reasons.empty(); }))
        << trusting->problem() << " / " << stranger->problem();
    EXPECT_TRUE(trusting->connected());
    EXPECT_FALSE(stranger->connected());
    EXPECT_FALSE(stranger->problem().empty());
}

TEST_F(MqttClient, FiftyClientsJoinTheSensorsLoopWithOneDescriptorEach) {
    Broker broker(dir.path());
    ASSERT_TRUE(broker.Start());
    // A sensor's link, watched before the clients come: they join its epoll set.
    int link[2];
    ASSERT_EQ(pipe2(link, O_NONBLOCK | O_CLOEXEC), 0);
    int linkEvents = 0;
    runtime::IoWatch sensor;
    ASSERT_TRUE(sensor.watch(link[0], false, [&](unsigned) {
        char byte;
        while (::read(link[0], &byte, 1) == 1)
            ++linkEvents;
    }));
    const int before = OpenDescriptors();
    std::vector<std::unique_ptr<mqtt::Client>> clients;
    for (int i = 0; i < 50; ++i) {
        clients.push_back(MakeClient(broker, "sensor" + std::to_string(i)));
        Publish(*clients.back(), 0, 5);
    }
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto &c) { return c->connected() && c->counts().confirmed == 5; });
    }));
    EXPECT_EQ(OpenDescriptors() - before, 50 + 1)
        << "a socket per client, and their set inside the sensors' epoll set";
    ASSERT_EQ(::write(link[1], "x", 1), 1);
    EXPECT_TRUE(WaitFor([&] { return linkEvents == 1; })) << "the sensor is still served";
    clients.clear();
    EXPECT_EQ(OpenDescriptors(), before + 1) << "their set stays while the loop does";
    sensor.clear();
    EXPECT_EQ(OpenDescriptors(), before - 1) << "the loop ends with its last watch";
    ::close(link[0]);
    ::close(link[1]);
}

} // namespace
