// The demo catalogue: thirty MFNs of Brazilian and Portuguese books. Texts are written here in
// UTF-8 and stored as DOS bytes; the texts whose length matters are checked as they are built.
#include "support/demo_database.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace demo_tag;

struct DemoField {
  int16_t tag;
  std::string text;  // DOS bytes
};

// A text that must have exactly `length` bytes, to show one of the display's length classes.
std::string Exact(size_t length, std::string_view utf8) {
  std::string text = DosText(utf8);
  if (text.size() != length) {
    throw std::logic_error("demo text of " + std::to_string(text.size()) + " bytes, not " + std::to_string(length));
  }
  return text;
}

// A field from UTF-8 text, and one from DOS bytes already made.
DemoField F(int16_t tag, std::string_view utf8) { return {tag, DosText(utf8)}; }
DemoField B(int16_t tag, std::string dos_bytes) { return {tag, std::move(dos_bytes)}; }

struct DemoRecord {
  int32_t mfn;
  int16_t status;
  std::vector<DemoField> fields;
};

std::vector<DemoRecord> Catalogue() {
  const std::string k70 = Exact(70, "Romance narrado por Bentinho, que relembra o amor por Capitu e o ciúme");
  const std::string k71 = Exact(71, "Saga da família Maia em Lisboa, retrato da sociedade portuguesa de 1880");
  const std::string k140 = Exact(140,
      "Narração épica da viagem de Vasco da Gama às terras do Oriente, em dez cantos de oitava "
      "rima, com a história de Portugal narrada a um sultão");
  const std::string k255 = Exact(255,
      "Relato da campanha de Canudos, no sertão da Bahia, repartido em três partes: a terra, o "
      "homem e a luta. O autor, que acompanhou a quarta expedição como correspondente, descreve o "
      "meio físico, o sertanejo e a guerra contra os fiéis de Conselheiro, até 1897");
  const std::string sertao = DosText(
      "Riobaldo, velho fazendeiro às margens do São Francisco, conta a um doutor da cidade a sua "
      "vida de jagunço nos sertões de Minas Gerais, da Bahia e de Goiás: a travessia do Liso do "
      "Sussuarão, as guerras entre os bandos de Joca Ramiro, Zé Bebelo e Hermógenes, o pacto que "
      "talvez tenha feito com o diabo nas Veredas Mortas e o amor calado por Diadorim, o companheiro "
      "de armas cujo segredo só se revela depois da morte. O sertão é o mundo, diz o narrador, e o "
      "livro, escrito numa língua reinventada a partir da fala do interior, mistura a aventura, a "
      "filosofia e a dúvida sobre a existência do mal. Obra maior da prosa brasileira do século "
      "XX, publicada em 1956, no mesmo ano do ciclo de novelas Corpo de Baile");
  const std::string tempo = DosText(
      "Trilogia que acompanha duzentos anos da formação do Rio Grande do Sul através das famílias "
      "Terra e Cambará, desde as missões jesuíticas até o fim do Estado Novo, em 1945: O Continente, "
      "O Retrato e O Arquipélago, publicados entre 1949 e 1962");

  return {
      {1, 0, {F(kAuthor, "Assis, Machado de"), F(kTitle, "Dom Casmurro"), F(kImprint, "Rio de Janeiro: Garnier, 1899"),
              F(kPages, "356 páginas"), B(kSummary, k70), F(kSubject, "Literatura brasileira"), F(kSubject, "Romance"),
              F(kCallNumber, "869.93 A848d")}},
      {2, 0, {F(kAuthor, "Assis, Machado de"), F(kTitle, "Memórias póstumas de Brás Cubas"),
              F(kImprint, "Rio de Janeiro: Tipografia Nacional, 1881"), F(kPages, "298 páginas"),
              F(kNotes, "Publicado antes em folhetins na Revista Brasileira, 1880"),
              F(kSubject, "Literatura brasileira"), F(kSubject, "Realismo"), F(kCallNumber, "869.93 A848m")}},
      {3, 0, {F(kAuthor, "Queirós, Eça de"), F(kTitle, "Os Maias: episódios da vida romântica"),
              F(kEdition, "1ª edição"), F(kImprint, "Porto: Lello & Irmão, 1888"), F(kPages, "2 volumes"),
              B(kSummary, k71), F(kSubject, "Literatura portuguesa"), F(kCallNumber, "869.3 Q3m")}},
      {4, 0, {F(kAuthor, "Camões, Luís Vaz de"), F(kTitle, "Os Lusíadas"), F(kImprint, "Lisboa: António Gonçalvez, 1572"),
              F(kPages, "186 folhas"), B(kSummary, k140), F(kSubject, "Poesia épica"),
              F(kSubject, "Literatura portuguesa"), F(kSubject, "Descobrimentos"), F(kCallNumber, "869.1 C185l")}},
      {5, 0, {F(kAuthor, "Alencar, José de"), F(kTitle, "Iracema: lenda do Ceará"), F(kImprint, "Rio de Janeiro: Viana & Filhos, 1865"),
              F(kPages, "156 páginas"), F(kSubject, "Indianismo"), F(kCallNumber, "869.93 A368i")}},
      {6, 0, {F(kAuthor, "Azevedo, Aluísio"), F(kTitle, "O cortiço"), F(kImprint, "Rio de Janeiro: Garnier, 1890"),
              F(kPages, "354 páginas"), F(kNotes, "Romance naturalista"), F(kSubject, "Naturalismo"),
              F(kCallNumber, "869.93 A994c")}},
      {7, 0, {F(kAuthor, "Ramos, Graciliano"), F(kTitle, "Vidas secas"), F(kImprint, "Rio de Janeiro: José Olympio, 1938"),
              F(kPages, "200 páginas"),
              F(kSummary, "Fabiano, sinhá Vitória, os dois meninos e a cachorra Baleia fogem da seca pelo sertão"),
              F(kSubject, "Seca"), F(kSubject, "Nordeste"), F(kSubject, "Romance regionalista"), F(kCallNumber, "869.93 R175v")}},
      {8, 0, {F(kAuthor, "Amado, Jorge"), F(kTitle, "Capitães da Areia"), F(kImprint, "Rio de Janeiro: José Olympio, 1937"),
              F(kPages, "312 páginas"), F(kSubject, "Salvador (BA)"), F(kCallNumber, "869.93 A481c")}},
      {9, 0, {F(kAuthor, "Lispector, Clarice"), F(kTitle, "A hora da estrela"), F(kImprint, "Rio de Janeiro: José Olympio, 1977"),
              F(kPages, "106 páginas"), F(kNotes, "O último livro publicado em vida da autora"), F(kCallNumber, "869.93 L768h")}},
      {10, 0, {F(kAuthor, "Rosa, João Guimarães"), F(kTitle, "Grande sertão: veredas"),
               F(kImprint, "Rio de Janeiro: José Olympio, 1956"), F(kPages, "594 páginas"), B(kSummary, sertao),
               F(kSubject, "Sertão"), F(kSubject, "Jagunços"), F(kCallNumber, "869.93 R788g")}},
      {11, 0, {F(kAuthor, "Pessoa, Fernando"), F(kTitle, "Mensagem"), F(kImprint, "Lisboa: Parceria António Maria Pereira, 1934"),
               F(kPages, "102 páginas"), F(kSubject, "Poesia portuguesa"), F(kCallNumber, "869.1 P475m")}},
      {12, 0, {F(kAuthor, "Meireles, Cecília"), F(kTitle, "Romanceiro da Inconfidência"), F(kImprint, "Rio de Janeiro: Livros de Portugal, 1953"),
               F(kPages, "286 páginas"), F(kSubject, "Inconfidência Mineira"), F(kCallNumber, "869.91 M514r")}},
      {13, 0, {F(kAuthor, "Andrade, Carlos Drummond de"), F(kTitle, "Alguma poesia"), F(kImprint, "Belo Horizonte: Pindorama, 1930"),
               F(kPages, "160 páginas"), F(kNotes, "Edição de quinhentos exemplares custeada pelo autor"),
               F(kCallNumber, "869.91 A553a")}},
      {14, 0, {F(kAuthor, "Lobato, Monteiro"), F(kTitle, "Reinações de Narizinho"), F(kImprint, "São Paulo: Companhia Editora Nacional, 1931"),
               F(kPages, "240 páginas"), F(kSubject, "Literatura infantil"), F(kSubject, "Sítio do Picapau Amarelo"),
               F(kCallNumber, "028.5 L796r")}},
      {15, 0, {F(kAuthor, "Cunha, Euclides da"), F(kTitle, "Os sertões: campanha de Canudos"),
               F(kImprint, "Rio de Janeiro: Laemmert, 1902"), F(kPages, "632 páginas"), B(kSummary, k255),
               F(kSubject, "Guerra de Canudos"), F(kSubject, "Bahia"), F(kCallNumber, "981.42 C972s")}},
      // MFN 16 is absent: its pointer is 0.
      {17, 0, {F(kAuthor, "Barreto, Lima"), F(kTitle, "Triste fim de Policarpo Quaresma"),
               F(kImprint, "Rio de Janeiro: Revista dos Tribunais, 1915"), F(kPages, "352 páginas"),
               F(kNotes, "Publicado em folhetins no Jornal do Commercio, 1911"), F(kCallNumber, "869.93 B273t")}},
      {18, 0, {F(kAuthor, "Pompeia, Raul"), F(kTitle, "O Ateneu: crônica de saudades"), F(kImprint, "Rio de Janeiro: Gazeta de Notícias, 1888"),
               F(kPages, "280 páginas"), F(kCallNumber, "869.93 P788a")}},
      {19, 1, {F(kAuthor, "Almeida, Manuel Antônio de"), F(kTitle, "Memórias de um sargento de milícias"),
               F(kImprint, "Rio de Janeiro: Tipografia Brasiliense, 1854"), F(kPages, "2 volumes"),
               F(kNotes, "Exemplar extraviado; registro cancelado"), F(kCallNumber, "869.93 A447m")}},
      {20, 0, {F(kAuthor, "Veríssimo, Érico"), F(kTitle, "O tempo e o vento"), F(kImprint, "Porto Alegre: Globo, 1949-1962"),
               F(kPages, "7 volumes"), B(kSummary, tempo), F(kSubject, "Rio Grande do Sul"), F(kSubject, "Romance histórico"),
               F(kCallNumber, "869.93 V517t")}},
      // MFN 21 was physically deleted: its pointer is -2048.
      {22, 0, {F(kAuthor, "Queiroz, Rachel de"), F(kTitle, "O Quinze"), F(kImprint, "Fortaleza: Urânia, 1930"),
               F(kPages, "208 páginas"), F(kSubject, "Seca de 1915"), F(kCallNumber, "869.93 Q3q")}},
      {23, 0, {F(kAuthor, "Saramago, José"), F(kTitle, "Ensaio sobre a cegueira"), F(kImprint, "Lisboa: Caminho, 1995"),
               F(kPages, "310 páginas"), F(kNotes, "Prêmio Nobel de Literatura do autor em 1998"), F(kSubject, "Literatura portuguesa"),
               F(kCallNumber, "869.3 S243e")}},
      {24, 0, {F(kAuthor, "Freyre, Gilberto"), F(kTitle, "Casa-grande & senzala"), F(kImprint, "Rio de Janeiro: Maia & Schmidt, 1933"),
               F(kPages, "517 páginas"), F(kSubject, "Sociologia"), F(kSubject, "Brasil - Colonização"), F(kSubject, "Escravidão"),
               F(kCallNumber, "981 F893c")}},
      {25, 0, {F(kAuthor, "Holanda, Sérgio Buarque de"), F(kTitle, "Raízes do Brasil"), F(kImprint, "Rio de Janeiro: José Olympio, 1936"),
               F(kPages, "176 páginas"), F(kSubject, "Brasil - História"), F(kCallNumber, "981 H722r")}},
      {26, 0, {F(kAuthor, "Andrade, Mário de"), F(kTitle, "Macunaíma: o herói sem nenhum caráter"),
               F(kImprint, "São Paulo: Oficinas Gráficas de Eugenio Cupolo, 1928"), F(kPages, "196 páginas"),
               F(kSubject, "Modernismo"), F(kNotes, "Rapsódia"), F(kSubject, "Folclore"), F(kCallNumber, "869.93 A553m")}},
      {27, 0, {F(kAuthor, "Moraes, Vinicius de"), F(kAuthor, "Bandeira, Manuel"), F(kTitle, "Antologia poética"),
               F(kImprint, "Rio de Janeiro: A Noite, 1954"), F(kPages, "220 páginas"), F(kCallNumber, "869.91 M827a")}},
      {28, 0, {F(kAuthor, "Bandeira, Manuel"), F(kTitle, "Libertinagem"), F(kImprint, "Rio de Janeiro: Pongetti, 1930"),
               F(kPages, "94 páginas"), F(kSubject, "Poesia brasileira"), F(kCallNumber, "869.91 B214l")}},
      {29, 0, {F(kAuthor, "Alves, Castro"), F(kTitle, "Espumas flutuantes"), F(kImprint, "Salvador: Camilo de Lellis Masson, 1870"),
               F(kPages, "220 páginas"), F(kNotes, "O único livro publicado em vida do poeta"), F(kSubject, "Romantismo"),
               F(kCallNumber, "869.91 A474e")}},
      {30, 0, {F(kAuthor, "Gonçalves Dias, Antônio"), F(kTitle, "Primeiros cantos"), F(kImprint, "Rio de Janeiro: Laemmert, 1846"),
               F(kPages, "240 páginas"), F(kSubject, "Indianismo"), F(kSubject, "Poesia brasileira"), F(kCallNumber, "869.91 D541p")}},
  };
}

}  // namespace

IsisFixture DemoFixture() {
  IsisFixture fx;
  for (const DemoRecord& entry : Catalogue()) {
    RecordSpec record{.mfn = entry.mfn, .leader_status = entry.status};
    for (const DemoField& field : entry.fields) record.fields.push_back({field.tag, field.text});
    AddRecord(fx, record);
  }
  SetPointer(fx, kDemoAbsentMfn, 0);
  SetPointer(fx, kDemoPurgedMfn, -2048);
  return fx;
}

IsisFiles DemoFiles() { return BuildFiles(DemoFixture()); }
