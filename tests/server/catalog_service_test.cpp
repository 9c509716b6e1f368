#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <httplib.h>

#include "platform/json/json_text.h"
#include "platform/json/object_lookup.h"
#include "platform/sql/sql.h"
#include "platform/sql/uuid_binary.h"
#include "server/catalog_server.h"
#include "server/catalog_store.h"
#include "tests/server/catalog_target.h"

using json_spirit::Array;
using json_spirit::Object;
using json_spirit::Value;

namespace {

char const kSet[] = "6f1c2a4e-8b0d-4c3e-9a51-0d7e3c2b1a90";
char const kPool1[] = "aaaaaaaa-0000-0000-0000-000000000001";
char const kPool2[] = "aaaaaaaa-0000-0000-0000-000000000002";

Value parse(std::string const& text) {
  Value v;
  EXPECT_TRUE(JSON_Parse(text, v)) << text;
  return v;
}

std::string set_doc(std::string const& uuid, std::string const& extra = "") {
  return R"({"catalog_module": "file", "uuid": ")" + uuid +
         R"(", "name": "nightly", "backup_start_time": "2024-03-01 02:00:00", "size": 30, "source_size": 40,
            "storages": [{"pool_uuid": ")" +
         kPool1 + R"(", "size": 30, "state": ["online"]}, {"pool_uuid": ")" + kPool2 +
         R"(", "size": 30, "state": ["offline", "replicated"], "upstream_pool_uuid": ")" + kPool1 + R"("}],
            "pieces": [{"path": "/a", "size": 10}, {"path": "/b", "object": "dir", "size": 20}])" + extra + "}";
}

std::string rpc(std::string const& method, std::string const& params, int id = 1) {
  return R"({"jsonrpc": "2.0", "method": ")" + method + R"(", "params": )" + params + R"(, "id": )" +
         std::to_string(id) + "}";
}

class CatalogServiceTest : public ::testing::TestWithParam<Catalog_Target::Engine> {
 protected:
  CatalogServiceTest() : target_(GetParam()) {}

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(target_.prepare(error)) << error;
    start({});
  }

  void start(Server_Options options) {
    options.listen = "127.0.0.1";
    options.port = 0;
    options.db = target_.db();
    server_ = std::make_unique<Catalog_Server>(options);
    std::string error;
    ASSERT_TRUE(server_->start(error)) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  }

  void restart(Server_Options options) {
    server_.reset();
    start(options);
  }

  // POST of a JSON-RPC body; the parsed answer.
  Value call(std::string const& body, int expect_status = 200) {
    auto res = client_->Post("/rpc", body, "application/json");
    EXPECT_TRUE(res);
    if (!res) return Value();
    EXPECT_EQ(expect_status, res->status) << res->body;
    Value v;
    if (!res->body.empty()) {
      EXPECT_TRUE(JSON_Parse(res->body, v)) << res->body;
    }
    return v;
  }

  // The error object of an answer ({} when there is none).
  static Object error_of(Value const& answer) {
    Object e;
    if (answer.type() == json_spirit::obj_type) json_spirit::object_get_object(answer.get_obj(), "error", e);
    return e;
  }

  static void expect_error(Value const& answer, int code, std::string const& message) {
    Object e = error_of(answer);
    ASSERT_FALSE(e.empty()) << JSON_Dump(answer);
    EXPECT_EQ(code, e["code"].get_int()) << JSON_Dump(answer);
    EXPECT_EQ(message, e["message"].get_str()) << JSON_Dump(answer);
    EXPECT_TRUE(answer.get_obj().count("id")) << JSON_Dump(answer);
    EXPECT_FALSE(answer.get_obj().count("result")) << JSON_Dump(answer);
  }

  // A count taken straight from the catalogue file.
  long long count(std::string const& sql_text) {
    auto c = target_.connect();
    Value v;
    EXPECT_TRUE(c->query_value(SQL(sql_text), v)) << c->last_error();
    return v.type() == json_spirit::int_type ? v.get_int64() : -1;
  }

  int exists(std::string const& uuid) {
    auto res = client_->Get(("/d2/r/v2/sets/exists?uuid=" + uuid).c_str());
    return res ? res->status : -1;
  }

  Catalog_Target target_;
  std::unique_ptr<Catalog_Server> server_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace

TEST_P(CatalogServiceTest, ParseErrorAnswersMinus32700WithANullId) {
  Value a = call(R"({"jsonrpc": "2.0", "method": )");
  Object e = error_of(a);
  ASSERT_FALSE(e.empty()) << JSON_Dump(a);
  EXPECT_EQ(-32700, e["code"].get_int());
  EXPECT_EQ(0u, e["message"].get_str().find("Parse error")) << JSON_Dump(a);
  EXPECT_TRUE(a.get_obj().at("id").is_null());
  EXPECT_EQ("2.0", a.get_obj().at("jsonrpc").get_str());
}

TEST_P(CatalogServiceTest, InvalidRequestsAnswerMinus32600NamingTheMember) {
  expect_error(call(R"({"method": "backup_set.commit", "id": 1})"), -32600, "Invalid Request: jsonrpc: missing");
  expect_error(call(R"({"jsonrpc": "1.0", "method": "backup_set.commit", "id": 1})"), -32600,
               "Invalid Request: jsonrpc: not \"2.0\"");
  expect_error(call(R"({"jsonrpc": "2.0", "id": 1})"), -32600, "Invalid Request: method: missing");
  expect_error(call(R"({"jsonrpc": "2.0", "method": 5, "id": 1})"), -32600, "Invalid Request: method: not a string");
  expect_error(call(R"({"jsonrpc": "2.0", "method": "backup_set.commit", "id": {}})"), -32600,
               "Invalid Request: id: not a string, number or null");
  expect_error(call(R"({"jsonrpc": "2.0", "method": "backup_set.commit", "params": "x", "id": 1})"), -32600,
               "Invalid Request: params: not an object or array");
  expect_error(call("42"), -32600, "Invalid Request: not an object");
  expect_error(call("[]"), -32600, "Invalid Request: empty batch");
  // The id of a call is echoed even when the call is refused.
  Value a = call(R"({"jsonrpc": "2.0", "id": "abc"})");
  EXPECT_EQ("abc", a.get_obj().at("id").get_str());
}

TEST_P(CatalogServiceTest, UnknownMethodsAnswerMinus32601) {
  expect_error(call(rpc("backup_set.explode", "{}")), -32601, "Method not found: backup_set.explode");
  expect_error(call(rpc("system.listMethods", "{}")), -32601, "Method not found: system.listMethods");
}

TEST_P(CatalogServiceTest, InvalidParamsAnswerMinus32602NamingTheMember) {
  Value doc = parse(set_doc(kSet));
  doc.get_obj()["storages"].get_array()[1].get_obj()["pool_uuid"] = "pool-2";
  expect_error(call(rpc("backup_set.commit", JSON_Dump(doc))), -32602, "storages[1].pool_uuid: not a UUID");
  expect_error(call(rpc("backup_set.commit", "[1, 2]")), -32602, "params: not an object");
  expect_error(call(R"({"jsonrpc": "2.0", "method": "backup_set.commit", "id": 1})"), -32602, "params: missing");
  expect_error(call(rpc("backup_set.add_piece", std::string(R"({"uuid": ")") + kSet + "\"}")), -32602,
               "pieces: missing");
  expect_error(call(rpc("backup_set.add_piece", R"({"uuid": "nope", "pieces": []})")), -32602, "uuid: not a UUID");
  expect_error(call(rpc("backup_set.add_piece",
                        std::string(R"({"uuid": ")") + kSet + R"(", "pieces": [{"path": "/x", "size": "1"}]})")),
               -32602, "pieces[0].size: not an integer but a string");
  expect_error(call(rpc("backup_set.abort", "{}")), -32602, "uuid: missing");
  expect_error(call(rpc("backup_set.select", R"({"view": "sets"})")), -32602, "module: missing");
  expect_error(call(rpc("backup_set.select", R"({"module": "backup_set", "view": ""})")), -32602,
               "view: not a non-empty string");
  expect_error(call(rpc("backup_set.initialize", R"({"uuid": 7})")), -32602, "uuid: not a string but an integer");
  expect_error(call(rpc("backup_set.update", R"({"name": "x"})")), -32602, "uuid: missing");
  // Nothing of the refused commit was stored.
  EXPECT_EQ(0, count("SELECT count(*) FROM backup_set"));
  EXPECT_EQ(0, count("SELECT count(*) FROM backup_piece"));
}

TEST_P(CatalogServiceTest, BatchesAnswerEveryCallButTheNotifications) {
  std::string batch = "[" + rpc("backup_set.commit", set_doc(kSet), 1) + "," +
                      R"({"jsonrpc": "2.0", "method": "backup_set.nope"})" + "," + rpc("backup_set.nope", "{}", 3) +
                      "]";
  Value a = call(batch);
  ASSERT_EQ(json_spirit::array_type, a.type()) << JSON_Dump(a);
  ASSERT_EQ(2u, a.get_array().size());
  EXPECT_EQ(1, a.get_array()[0].get_obj().at("id").get_int());
  EXPECT_TRUE(a.get_array()[0].get_obj().at("result").get_obj().at("result").get_bool());
  EXPECT_EQ(3, a.get_array()[1].get_obj().at("id").get_int());
  EXPECT_EQ(-32601, error_of(a.get_array()[1])["code"].get_int());

  auto res = client_->Post("/rpc", R"({"jsonrpc": "2.0", "method": "backup_set.nope"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(204, res->status);
  EXPECT_TRUE(res->body.empty());
}

TEST_P(CatalogServiceTest, CommitAnswersItsUuidAndTheSetExists) {
  EXPECT_EQ(404, exists(kSet));
  Value a = call(rpc("backup_set.commit", set_doc(kSet), 9));
  Object const& r = a.get_obj().at("result").get_obj();
  EXPECT_TRUE(r.at("result").get_bool());
  EXPECT_EQ(kSet, r.at("uuid").get_str());
  EXPECT_FALSE(r.count("queued"));
  EXPECT_EQ(9, a.get_obj().at("id").get_int());
  EXPECT_EQ(200, exists(kSet));
  EXPECT_EQ(2, count("SELECT count(*) FROM backup_piece"));
  EXPECT_EQ(2, count("SELECT count(*) FROM backup_set_storage"));
  // The same uuid in upper case names the same set.
  std::string upper = kSet;
  for (char& ch : upper) ch = static_cast<char>(toupper(ch));
  EXPECT_EQ(200, exists(upper));
  EXPECT_EQ(400, exists("not-a-uuid"));
}

TEST_P(CatalogServiceTest, ARetriedCommitReplacesInsteadOfDuplicating) {
  for (int i = 0; i < 3; ++i) call(rpc("backup_set.commit", set_doc(kSet), i));
  EXPECT_EQ(1, count("SELECT count(*) FROM backup_set"));
  EXPECT_EQ(2, count("SELECT count(*) FROM backup_piece"));
  EXPECT_EQ(2, count("SELECT count(*) FROM backup_set_storage"));
  // A later commit of the same uuid wins whole: its pieces, not the old ones.
  Value doc = parse(set_doc(kSet));
  doc.get_obj()["pieces"] = parse(R"([{"path": "/only", "size": 1}])");
  doc.get_obj().erase("storages");
  call(rpc("backup_set.commit", JSON_Dump(doc)));
  EXPECT_EQ(1, count("SELECT count(*) FROM backup_piece"));
  EXPECT_EQ(0, count("SELECT count(*) FROM backup_set_storage"));
}

TEST_P(CatalogServiceTest, AStagedSetIsInvisibleUntilComplete) {
  Value doc = parse(set_doc(kSet));
  doc.get_obj()["pieces"] = Value(Array());
  Value a = call(rpc("backup_set.initialize", JSON_Dump(doc)));
  EXPECT_TRUE(a.get_obj().at("result").get_obj().at("result").get_bool()) << JSON_Dump(a);
  EXPECT_EQ(404, exists(kSet));
  std::string add = std::string(R"({"uuid": ")") + kSet + R"(", "pieces": [{"path": "/p1", "size": 1}, {"path": "/p2", "size": 2}]})";
  call(rpc("backup_set.add_piece", add));
  call(rpc("backup_set.add_piece", add));
  EXPECT_EQ(4, count("SELECT count(*) FROM backup_piece"));
  EXPECT_EQ(404, exists(kSet));
  a = call(rpc("backup_set.complete", JSON_Dump(doc)));
  EXPECT_TRUE(a.get_obj().at("result").get_obj().at("result").get_bool()) << JSON_Dump(a);
  EXPECT_EQ(200, exists(kSet));
  EXPECT_EQ(4, count("SELECT count(*) FROM backup_piece"));
  // Once complete, the set takes no more pieces and cannot be aborted.
  expect_error(call(rpc("backup_set.add_piece", add)), -32002, std::string("uuid: set ") + kSet + " is not staged");
  expect_error(call(rpc("backup_set.abort", std::string(R"({"uuid": ")") + kSet + "\"}")), -32002,
               std::string("uuid: set ") + kSet + " is complete; only staged sets are aborted");
  // A retried complete changes nothing about the pieces.
  call(rpc("backup_set.complete", JSON_Dump(doc)));
  EXPECT_EQ(4, count("SELECT count(*) FROM backup_piece"));
}

TEST_P(CatalogServiceTest, StagedCallsOnAnUnknownSetAreRefused) {
  std::string other = "11111111-2222-3333-4444-555555555555";
  expect_error(call(rpc("backup_set.add_piece", R"({"uuid": ")" + other + R"(", "pieces": []})")), -32001,
               "uuid: no staged set " + other);
  expect_error(call(rpc("backup_set.complete", set_doc(other))), -32001, "uuid: no staged set " + other);
  expect_error(call(rpc("backup_set.abort", R"({"uuid": ")" + other + "\"}")), -32001,
               "uuid: no staged set " + other);
  expect_error(call(rpc("backup_set.update", R"({"uuid": ")" + other + "\"}")), -32001,
               "uuid: no complete set " + other);
  EXPECT_EQ(0, count("SELECT count(*) FROM backup_set"));
}

TEST_P(CatalogServiceTest, AbortAnswersTheStagedPiecesAndRemovesTheSet) {
  call(rpc("backup_set.initialize", set_doc(kSet)));
  call(rpc("backup_set.add_piece", std::string(R"({"uuid": ")") + kSet +
                                       R"(", "pieces": [{"path": "/c", "size": 3, "extended_attrs": {"k": "v"}}]})"));
  Value a = call(rpc("backup_set.abort", std::string(R"({"uuid": ")") + kSet + "\"}"));
  Object const& r = a.get_obj().at("result").get_obj();
  EXPECT_TRUE(r.at("result").get_bool());
  Array const& pieces = r.at("pieces").get_array();
  ASSERT_EQ(3u, pieces.size()) << JSON_Dump(a);
  EXPECT_EQ("/a", pieces[0].get_obj().at("path").get_str());
  EXPECT_EQ("dir", pieces[1].get_obj().at("object").get_str());
  EXPECT_EQ(20, pieces[1].get_obj().at("size").get_int64());
  EXPECT_EQ("v", pieces[2].get_obj().at("extended_attrs").get_obj().at("k").get_str());
  EXPECT_EQ(0, count("SELECT count(*) FROM backup_set"));
  EXPECT_EQ(0, count("SELECT count(*) FROM backup_piece"));
  EXPECT_EQ(0, count("SELECT count(*) FROM backup_set_storage"));
}

TEST_P(CatalogServiceTest, RestRoutesAnswerWithHttpStatuses) {
  auto res = client_->Post("/d2/r/v2/sets", set_doc(kSet), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(200, res->status) << res->body;
  Value a = parse(res->body);
  EXPECT_TRUE(a.get_obj().at("result").get_bool());
  EXPECT_EQ(kSet, a.get_obj().at("uuid").get_str());

  res = client_->Put((std::string("/d2/r/v2/sets?uuid=") + kSet).c_str(), R"({"name": "renamed"})",
                     "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(200, res->status) << res->body;
  EXPECT_EQ(1, count("SELECT count(*) FROM backup_set WHERE name='renamed'"));

  res = client_->Put("/d2/r/v2/sets?uuid=11111111-2222-3333-4444-555555555555", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(404, res->status) << res->body;

  res = client_->Put((std::string("/d2/r/v2/sets?uuid=") + kSet).c_str(),
                     R"({"uuid": "11111111-2222-3333-4444-555555555555"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(400, res->status);
  EXPECT_EQ("uuid: the document names another set than the request",
            parse(res->body).get_obj().at("message").get_str());

  res = client_->Put("/d2/r/v2/sets", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(400, res->status);
  EXPECT_EQ("uuid: missing from the query", parse(res->body).get_obj().at("message").get_str());

  res = client_->Post("/d2/r/v2/sets?action=Explode", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(400, res->status);
  EXPECT_EQ("action: unknown action 'Explode'", parse(res->body).get_obj().at("message").get_str());

  Value bad = parse(set_doc(kSet));
  bad.get_obj()["pieces"].get_array()[1].get_obj()["path"] = 5;
  res = client_->Post("/d2/r/v2/sets", JSON_Dump(bad), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(400, res->status);
  a = parse(res->body);
  EXPECT_FALSE(a.get_obj().at("result").get_bool());
  EXPECT_EQ(-32602, a.get_obj().at("code").get_int());
  EXPECT_EQ("pieces[1].path: not a string but an integer", a.get_obj().at("message").get_str());

  res = client_->Post("/d2/r/v2/sets", "{\"uuid\":", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(400, res->status);
  EXPECT_EQ(0u, parse(res->body).get_obj().at("message").get_str().find("body: not JSON"));

  res = client_->Get("/d2/r/v2/sets/select?view=sets");
  ASSERT_TRUE(res);
  EXPECT_EQ(400, res->status);
  EXPECT_EQ("module: missing", parse(res->body).get_obj().at("message").get_str());
}

TEST_P(CatalogServiceTest, RestStagedStepsAndAbortAnswerThePiecesAsAnArray) {
  std::string other = "11111111-2222-3333-4444-555555555555";
  auto res = client_->Post("/d2/r/v2/sets?action=Initialize", set_doc(other), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(200, res->status) << res->body;
  res = client_->Post("/d2/r/v2/sets?action=AddPiece",
                      R"({"uuid": ")" + other + R"(", "pieces": [{"path": "/z", "size": 26}]})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(200, res->status) << res->body;
  EXPECT_EQ(404, exists(other));
  res = client_->Post("/d2/r/v2/sets?action=Abort", R"({"uuid": ")" + other + "\"}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(200, res->status) << res->body;
  Value pieces = parse(res->body);
  ASSERT_EQ(json_spirit::array_type, pieces.type()) << res->body;
  ASSERT_EQ(3u, pieces.get_array().size());
  EXPECT_EQ("/z", pieces.get_array()[2].get_obj().at("path").get_str());

  res = client_->Post("/d2/r/v2/sets?action=Complete", set_doc(other), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(404, res->status) << res->body;
  EXPECT_EQ(-32001, parse(res->body).get_obj().at("code").get_int());
}

TEST_P(CatalogServiceTest, ABearerTokenIsRequiredWhenConfigured) {
  Server_Options o;
  o.token = "s3cret";
  restart(o);
  auto res = client_->Post("/rpc", rpc("backup_set.commit", set_doc(kSet)), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(401, res->status);
  EXPECT_EQ("Bearer", res->get_header_value("WWW-Authenticate"));
  res = client_->Get((std::string("/d2/r/v2/sets/exists?uuid=") + kSet).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(401, res->status);

  client_->set_bearer_token_auth("wrong");
  res = client_->Post("/d2/r/v2/sets", set_doc(kSet), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(401, res->status);
  client_->set_bearer_token_auth("s3cret0");
  res = client_->Post("/d2/r/v2/sets", set_doc(kSet), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(401, res->status);
  EXPECT_EQ(0, count("SELECT count(*) FROM backup_set"));

  client_->set_bearer_token_auth("s3cret");
  res = client_->Post("/d2/r/v2/sets", set_doc(kSet), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(200, res->status) << res->body;
  EXPECT_EQ(200, exists(kSet));
}

TEST_P(CatalogServiceTest, QueuedCommitsAreAnsweredAtOnceAndStoredAfterTheDelay) {
  Server_Options o;
  o.queue_commits = true;
  o.queue_delay_ms = 400;
  restart(o);
  auto started = std::chrono::steady_clock::now();
  Value a = call(rpc("backup_set.commit", set_doc(kSet)));
  Object const& r = a.get_obj().at("result").get_obj();
  EXPECT_TRUE(r.at("result").get_bool());
  EXPECT_TRUE(r.at("queued").get_bool());
  EXPECT_EQ(kSet, r.at("uuid").get_str());
  EXPECT_EQ(404, exists(kSet));
  int status = 404;
  while (status == 404 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = exists(kSet);
  }
  EXPECT_EQ(200, status);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
  // A bad document is refused before it is queued.
  Value bad = parse(set_doc("11111111-2222-3333-4444-555555555555"));
  bad.get_obj()["size"] = "big";
  expect_error(call(rpc("backup_set.commit", JSON_Dump(bad))), -32602, "size: not an integer but a string");
}

TEST_P(CatalogServiceTest, StoppingDrainsTheCommitQueue) {
  Server_Options o;
  o.queue_commits = true;
  o.queue_delay_ms = 60000;
  restart(o);
  call(rpc("backup_set.commit", set_doc(kSet)));
  EXPECT_EQ(404, exists(kSet));
  server_->stop();
  EXPECT_EQ(1, count("SELECT count(*) FROM backup_set WHERE status='complete'"));
}

TEST_P(CatalogServiceTest, ServesHttpsWithTheGivenCertificate) {
  std::string cert = target_.dir() + "/cert.pem", key = target_.dir() + "/key.pem";
  std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                        "subjectAltName=IP:127.0.0.1 -keyout " +
                        key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str())) << command;
  Server_Options o;
  o.tls_cert = cert;
  o.tls_key = key;
  restart(o);

  httplib::SSLClient tls("127.0.0.1", server_->port());
  tls.set_ca_cert_path(cert.c_str());
  tls.enable_server_certificate_verification(true);
  auto res = tls.Post("/rpc", rpc("backup_set.commit", set_doc(kSet)), "application/json");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(200, res->status);
  EXPECT_TRUE(parse(res->body).get_obj().at("result").get_obj().at("result").get_bool()) << res->body;

  // Plain HTTP gets no answer from a TLS listener.
  auto plain = client_->Get((std::string("/d2/r/v2/sets/exists?uuid=") + kSet).c_str());
  EXPECT_FALSE(plain && plain->status == 200);

  // A key that does not load makes start fail with a clear reason.
  Server_Options broken;
  broken.listen = "127.0.0.1";
  broken.port = 0;
  broken.db = target_.dir() + "/other.db";  // the certificate fails before any catalogue is used
  broken.tls_cert = cert;
  broken.tls_key = cert;
  Catalog_Server other(broken);
  std::string error;
  EXPECT_FALSE(other.start(error));
  EXPECT_NE(std::string::npos, error.find("cannot load the TLS certificate")) << error;
}

INSTANTIATE_TEST_SUITE_P(Engines, CatalogServiceTest,
                         ::testing::Values(Catalog_Target::SQLITE, Catalog_Target::POSTGRESQL),
                         [](::testing::TestParamInfo<Catalog_Target::Engine> const& info) {
                           return std::string(Catalog_Target::name(info.param));
                         });

TEST_P(CatalogServiceTest, LargeBodiesAreTakenWhateverTheirContentType) {
  Value doc = parse(set_doc(kSet));
  Array pieces;
  for (int i = 0; i < 2000; ++i) {
    Object p;
    p["path"] = "/data/file-" + std::to_string(i);
    p["size"] = i;
    pieces.push_back(Value(std::move(p)));
  }
  doc.get_obj()["pieces"] = Value(std::move(pieces));
  std::string body = rpc("backup_set.commit", JSON_Dump(doc));
  ASSERT_GT(body.size(), 64u * 1024);
  // Some clients label any POST body as a form.
  auto res = client_->Post("/rpc", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(200, res->status) << res->body;
  EXPECT_EQ(2000, count("SELECT count(*) FROM backup_piece"));
}

TEST(CatalogStore, AnUnreachableCatalogueIsNamedWithoutItsPassword) {
  std::string error;
  // Port 1 on loopback: nothing listens there, so the connection fails.
  auto store = Catalog_Store::open("postgresql://agent:hunter2@127.0.0.1:1/catalog?connect_timeout=2", error);
  EXPECT_EQ(nullptr, store);
  EXPECT_EQ(std::string::npos, error.find("hunter2")) << error;
  EXPECT_NE(std::string::npos, error.find("postgresql://agent:***@127.0.0.1:1/catalog")) << error;
}
