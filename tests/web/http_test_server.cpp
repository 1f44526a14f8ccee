/*
 * Serves canned HTTP replies on a loopback port that the system picks. The constructor listens,
 * Accept adopts each new connection and wires its readyRead to Read, and Read gathers bytes per
 * socket in pending_ until a whole request (head plus Content-Length body) is there. Each request
 * is then appended to requests, handed to onRequest and looked up in routes_ under "METHOD path".
 * An unknown key gets 404, a silent route gets no reply, and a trickled route gets its head at
 * once and its body one byte per timer tick.
 */
#include "tests/web/http_test_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

HttpTestServer::HttpTestServer() {
  // Port 0 lets the system choose a free port; Url reads it back through serverPort.
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &HttpTestServer::Accept);
}

QString HttpTestServer::Url() const {
  return QString("http://127.0.0.1:%1").arg(server_.serverPort());
}

void HttpTestServer::Route(const QByteArray& method, const QByteArray& path, TestRoute route) {
  routes_[method + " " + path] = std::move(route);
}

// The port was just free and is closed again, so nothing listens there unless another program
// takes it in the meantime.
QString HttpTestServer::DeadUrl() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QString("http://127.0.0.1:%1").arg(port);
}

void HttpTestServer::Accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Parenting the socket to the server deletes any connection still open when the server goes
    // away.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      pending_.remove(socket);
      socket->deleteLater();
    });
  }
}

void HttpTestServer::Read(QTcpSocket* socket) {
  QByteArray& buffer = pending_[socket];
  buffer += socket->readAll();
  // Loops so that several requests arriving in one read are each answered, in order.
  for (;;) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    TestRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers[lines[i].left(colon).trimmed().toLower()] =
            lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = request.Header("content-length").toLongLong();
    // With the head ending at offset 40 and Content-Length 10, at least 54 bytes are needed; until
    // then the buffer stays in pending_ and the head is parsed again on the next read.
    if (buffer.size() < headEnd + 4 + length) return;  // the body is still coming
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);

    requests.push_back(request);
    if (onRequest) onRequest(request);
    auto route = routes_.find(request.method + " " + request.path);
    TestRoute reply = route != routes_.end() ? route->second : TestRoute{false, 404, "Not Found"};
    if (reply.silent) continue;
    QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Failed") +
        "\r\n" + "Content-Type: text/plain\r\n" +
        "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    if (reply.trickleMs <= 0) {
      socket->write(answer + reply.body);
      continue;
    }
    socket->write(answer);
    auto* trickle = new QTimer(socket);
    // The counter is shared because the lambda is copied into the connection, and each tick must
    // see the bytes already sent.
    auto sent = std::make_shared<qsizetype>(0);
    connect(trickle, &QTimer::timeout, socket, [socket, trickle, sent, body = reply.body] {
      if (*sent >= body.size()) return trickle->stop();
      socket->write(body.mid((*sent)++, 1));
    });
    trickle->start(reply.trickleMs);
  }
}
