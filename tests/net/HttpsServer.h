// The local HTTPS server of https_server.py, started for one test and ended by its process id
// (it detaches itself, so it is no child for a test to wait for).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Keeps a Python HTTPS server running for the life of one object. The constructor starts the
// script on a fresh temporary folder, then polls that folder for the process id and port. Later
// traffic also goes through files: the setters write below www, and Requests reads the log. A
// failed start throws nothing here, so callers check Started() before using Url().
extern char** environ;

namespace nettest {

class HttpsServer {
public:
    // Serves from a fresh folder; `san` names the certificate's subject (default IP:127.0.0.1).
    explicit HttpsServer(const std::string& san = "") {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/easel-https-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_folder = pattern;
        std::filesystem::create_directories(m_folder + "/www");
        std::vector<std::string> args = {"python3", EASEL_TEST_NET_DIR "/https_server.py", m_folder};
        if (!san.empty())
            args.push_back(san);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t starter = -1;
        if (posix_spawnp(&starter, "python3", nullptr, nullptr, argv.data(), environ) != 0)
            return;
        // Reaps the starter, which ends once the server has detached.
        waitpid(starter, nullptr, 0);
        // Up to 1000 waits of 10 ms, about ten seconds. A missing or empty port file leaves m_port
        // at 0 and the loop goes on.
        for (int i = 0; i < 1000 && m_port == 0; ++i) {
            if (m_pid <= 0)
                std::ifstream(m_folder + "/pid") >> m_pid;
            std::ifstream in(m_folder + "/port");
            if (!(in >> m_port))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~HttpsServer() {
        if (m_pid > 0)
            kill(m_pid, SIGKILL);
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    // A copy would kill the same process and remove the same folder a second time.
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool Started() const { return m_port != 0; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    std::string CertFile() const { return m_folder + "/cert.pem"; }

    void Put(const std::string& path, const std::string& body) { Write(path, body); }
    void SetStatus(const std::string& path, int status) { Write(path + ".status", std::to_string(status)); }
    // to_string writes six decimals, so 0.5 is stored as 0.500000.
    void SetDelay(const std::string& path, double seconds) { Write(path + ".delay", std::to_string(seconds)); }
    void SetEndless(const std::string& path) { Write(path + ".endless", ""); }
    void SetRedirect(const std::string& path, const std::string& location) { Write(path + ".redirect", location); }

    // The request lines (path and query) received so far.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        // Without a log yet, the stream fails to open and the result is empty.
        std::ifstream in(m_folder + "/requests.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    void Write(const std::string& path, const std::string& data) {
        // Joined as strings, so a leading slash in `path` stays below www; the path operator /
        // would let it replace the folder.
        const std::filesystem::path file = m_folder + "/www/" + path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << data;
    }

    std::string m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace nettest
