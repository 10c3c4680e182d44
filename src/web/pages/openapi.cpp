// The OpenAPI 3.1 description of the JSON API, kept beside the answers it
// describes.
#include "web/pages/api.h"

namespace quendar::web {

// Gives the description of the JSON API as one constant text, the same for every call and without
// a look at the database. Paths are relative to the server entry, so /search stands for
// /api/v1/search. All operations but that of /openapi.json point by $ref to shared responses and
// schemas under components, so a renamed component needs each $ref to it changed as well.
// Operations that answer from the database list 503 beside 200, while /openapi.json lists 200
// alone. Nothing here is computed: when an answer gains or loses a field, this text has to be
// changed by hand.
const std::string& openApiDocument() {
    // Built once, on the first call, even when several threads make that call together. The json
    // delimiter is needed: the summary of /findings/{id} has a closing parenthesis directly
    // followed by a double quote, which would end a plain raw string there. Limits are written
    // out, so they do not follow maxDescriptors or the loaded database: 37 bounds descriptor_id in
    // two schemas and fixes the length of the descriptor list, and 820 bounds offset, record and
    // total_findings. An offset of 50 with the default limit of 25 asks for matches 51 to 75; if
    // 60 match, ten are left to give.
    static const std::string document = R"json({
  "openapi": "3.1.0",
  "info": {
    "title": "QUENDAR findings API",
    "version": "1",
    "description": "Read-only access to the findings of the TOLV Information Retrieval System. A search takes the line the program's Search Mode takes (descriptor names, abbreviations or numbers, comma-separated; a leading minus excludes) and gives the same count and findings."
  },
  "servers": [{"url": "/api/v1"}],
  "paths": {
    "/descriptors": {
      "get": {
        "operationId": "listDescriptors",
        "summary": "The 37 descriptors and the findings that carry each",
        "responses": {
          "200": {"description": "The descriptors", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/DescriptorList"}}}},
          "503": {"$ref": "#/components/responses/Unavailable"}
        }
      }
    },
    "/search": {
      "get": {
        "operationId": "search",
        "summary": "The count and a slice of the findings of a search",
        "parameters": [
          {"name": "terms", "in": "query", "required": false, "description": "The typed line, at most 255 characters", "schema": {"type": "string", "maxLength": 255}},
          {"name": "offset", "in": "query", "required": false, "description": "Findings to skip", "schema": {"type": "integer", "minimum": 0, "maximum": 820, "default": 0}},
          {"name": "limit", "in": "query", "required": false, "description": "Findings to give at most", "schema": {"type": "integer", "minimum": 1, "maximum": 300, "default": 25}}
        ],
        "responses": {
          "200": {"description": "The search's result", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/SearchResult"}}}},
          "400": {"$ref": "#/components/responses/BadParameter"},
          "503": {"$ref": "#/components/responses/Unavailable"}
        }
      }
    },
    "/findings/{id}": {
      "get": {
        "operationId": "findingsWithId",
        "summary": "The findings of an identifier (exact, else in another case)",
        "parameters": [
          {"name": "id", "in": "path", "required": true, "schema": {"type": "string", "minLength": 1, "maxLength": 4}}
        ],
        "responses": {
          "200": {"description": "The findings of that id", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/FindingList"}}}},
          "400": {"$ref": "#/components/responses/BadParameter"},
          "404": {"$ref": "#/components/responses/NotFound"},
          "503": {"$ref": "#/components/responses/Unavailable"}
        }
      }
    },
    "/openapi.json": {
      "get": {
        "operationId": "openApi",
        "summary": "This document",
        "responses": {"200": {"description": "The OpenAPI document", "content": {"application/json": {"schema": {"type": "object"}}}}}
      }
    }
  },
  "components": {
    "responses": {
      "BadParameter": {"description": "A parameter was not understood", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Error"}}}},
      "NotFound": {"description": "No such finding or resource", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Error"}}}},
      "Unavailable": {"description": "The database cannot be read at the moment", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Error"}}}}
    },
    "schemas": {
      "Error": {
        "type": "object",
        "required": ["error"],
        "properties": {
          "error": {
            "type": "object",
            "required": ["status", "message"],
            "properties": {
              "status": {"type": "integer"},
              "message": {"type": "string"},
              "parameter": {"type": "string"}
            }
          }
        }
      },
      "Descriptor": {
        "type": "object",
        "required": ["descriptor_id", "name", "abbr1", "abbr2", "entries", "group"],
        "properties": {
          "descriptor_id": {"type": "integer", "minimum": 1, "maximum": 37},
          "name": {"type": "string"},
          "abbr1": {"type": "string"},
          "abbr2": {"type": "string"},
          "entries": {"type": "integer"},
          "group": {"type": "string"}
        }
      },
      "DescriptorList": {
        "type": "object",
        "required": ["total_findings", "descriptors"],
        "properties": {
          "total_findings": {"type": "integer", "minimum": 0, "maximum": 820},
          "descriptors": {"type": "array", "items": {"$ref": "#/components/schemas/Descriptor"}, "minItems": 37, "maxItems": 37}
        }
      },
      "SelectedDescriptor": {
        "type": "object",
        "required": ["descriptor_id", "abbr1", "excluded", "entries"],
        "properties": {
          "descriptor_id": {"type": "integer", "minimum": 1, "maximum": 37},
          "abbr1": {"type": "string"},
          "excluded": {"type": "boolean"},
          "entries": {"type": "integer"}
        }
      },
      "Finding": {
        "type": "object",
        "required": ["listed", "record", "finding_id", "reference", "page", "citation", "descriptors", "text"],
        "properties": {
          "listed": {"type": "integer", "minimum": 1},
          "record": {"type": "integer", "minimum": 1, "maximum": 820},
          "finding_id": {"type": "string"},
          "reference": {
            "type": "object",
            "required": ["letter", "year", "citation"],
            "properties": {
              "letter": {"type": "string"},
              "year": {"type": ["integer", "null"]},
              "citation": {"type": ["string", "null"]}
            }
          },
          "page": {"type": "string"},
          "citation": {"type": "string"},
          "descriptors": {
            "type": "array",
            "items": {
              "type": "object",
              "required": ["descriptor_id", "abbr1"],
              "properties": {"descriptor_id": {"type": "integer"}, "abbr1": {"type": "string"}}
            }
          },
          "text": {"type": "string"}
        }
      },
      "FindingList": {
        "type": "object",
        "required": ["findings"],
        "properties": {"findings": {"type": "array", "items": {"$ref": "#/components/schemas/Finding"}}}
      },
      "SearchResult": {
        "type": "object",
        "required": ["terms", "selection", "unknown_terms", "count", "offset", "limit", "findings"],
        "properties": {
          "terms": {"type": "string"},
          "selection": {"type": "array", "items": {"$ref": "#/components/schemas/SelectedDescriptor"}, "maxItems": 20},
          "unknown_terms": {"type": "array", "items": {"type": "string"}},
          "count": {"type": "integer", "minimum": 0},
          "offset": {"type": "integer", "minimum": 0},
          "limit": {"type": "integer", "minimum": 1},
          "findings": {"type": "array", "items": {"$ref": "#/components/schemas/Finding"}}
        }
      }
    }
  }
}
)json";
    // Callers get a reference to the static string, so they share one text that lives until the
    // program ends, without a copy. Clients may build on the required lists in it: year and
    // citation of a reference are required yet may be null, so the keys have to be present even
    // when there is no value, whereas parameter in Error is not required and may be left out. Type
    // pairs such as integer with null belong to OpenAPI 3.1; version 3.0 has no such form, so the
    // version at the top and these types have to stay in step.
    return document;
}

}  // namespace quendar::web
