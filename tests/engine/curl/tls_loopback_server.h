/*
 * Answers HTTPS requests from a client under test, inside the test process. The constructor builds
 * a key and certificate, loads them into a TLS context, opens the listening socket and only then
 * starts the worker thread that accepts connections. The destructor raises a stop flag and joins
 * that thread before freeing what the loop uses. The flag and the handshake count are atomics
 * because the test's thread and the worker both touch them while the server runs.
 */
#pragma once
// An HTTPS server on 127.0.0.1 for tests, with a self-signed certificate made in memory when it
// starts (valid for the address 127.0.0.1 only). It answers every request with 200 and a "Date"
// header, one connection at a time, on a thread of its own.
#include "support/loopback_http_server.h"
#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace test_support {

class TlsLoopbackServer {
public:
    explicit TlsLoopbackServer(std::filesystem::path certFile) : m_certFile(std::move(certFile)) {
        makeCertificate();
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, m_cert);
        SSL_CTX_use_PrivateKey(m_ctx, m_key);
        m_listen = listenOnLoopback(&m_port);
        // Started last, because serve() reads m_ctx and m_listen through the captured this.
        m_thread = std::thread([this] { serve(); });
    }
    ~TlsLoopbackServer() {
        // serve() looks at the flag between connections, so join() waits for the one in progress
        // to end. The socket and the TLS context may go only after that.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
        SSL_CTX_free(m_ctx);
        X509_free(m_cert);
        EVP_PKEY_free(m_key);
        std::filesystem::remove(m_certFile);
    }
    // The worker keeps a pointer to this object and the destructor frees raw handles, so a copy
    // would free them twice.
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    // A host other than the default gives a URL whose name the certificate does not cover.
    std::string url(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(m_port) + "/";
    }
    /// The certificate as a PEM file, to trust it explicitly.
    const std::filesystem::path& certFile() const { return m_certFile; }
    /// Handshakes that completed.
    int handshakes() const { return m_handshakes.load(); }

private:
    void makeCertificate() {
        m_key = EVP_EC_gen("P-256");
        m_cert = X509_new();
        // X.509 versions count from zero, so 2 means version 3, the one that may carry extensions.
        X509_set_version(m_cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(m_cert), 1);
        // Valid from one hour ago until one day ahead, in seconds relative to now.
        X509_gmtime_adj(X509_getm_notBefore(m_cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(m_cert), 86400);
        X509_set_pubkey(m_cert, m_key);
        X509_NAME* name = X509_get_subject_name(m_cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, which goes with signing by the certificate's own
        // key.
        X509_set_issuer_name(m_cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, m_cert, m_cert, nullptr, nullptr, 0);
        // CA:TRUE with keyCertSign lets the certificate act as its own trust root, and the IP
        // entry is what a client matches against the address in the URL.
        const std::pair<int, const char*> extensions[] = {
            {NID_basic_constraints, "critical,CA:TRUE"},
            {NID_key_usage, "critical,keyCertSign,digitalSignature"},
            {NID_subject_alt_name, "IP:127.0.0.1"}};
        for (const auto& [nid, value] : extensions) {
            X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // The certificate takes a copy, so the extension is still ours to free.
            X509_add_ext(m_cert, e, -1);
            X509_EXTENSION_free(e);
        }
        // The signature covers all fields and extensions, so nothing may be changed after it.
        X509_sign(m_cert, m_key, EVP_sha256());
        FILE* f = std::fopen(m_certFile.c_str(), "w");
        PEM_write_X509(f, m_cert);
        std::fclose(f);
    }

    void serve() {
        // A client that refuses the certificate hangs up mid-handshake; writing then must not raise
        // SIGPIPE in the test process (blocked on this thread only).
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!m_stop) {
            int fd = acceptWithin(m_listen, 20);
            if (fd < 0) {
                continue;
            }
            // Two seconds at most for each receive; a silent client would otherwise hold this
            // thread, and the destructor's join(), for good.
            timeval timeout{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                ++m_handshakes;
                char buf[4096];
                std::string head;
                // The search runs over all bytes so far, so a blank line split across two reads is
                // still found.
                while (head.find("\r\n\r\n") == std::string::npos) {
                    int n = SSL_read(ssl, buf, sizeof buf);
                    if (n <= 0) {
                        break;
                    }
                    head.append(buf, static_cast<size_t>(n));
                }
                const std::string reply = "HTTP/1.1 200 OK\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                                          "Content-Length: 0\r\nConnection: close\r\n\r\n";
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
            }
            ERR_clear_error();
            // SSL_set_fd leaves the descriptor with the caller, so it is closed separately.
            SSL_free(ssl);
            ::close(fd);
        }
    }

    std::filesystem::path m_certFile;
    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
    SSL_CTX* m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handshakes{0};
    std::thread m_thread;
};

} // namespace test_support
